/*
 * Keeps a list of units with their start and stop functions and runs them in order of rank.
 * RegisterUnit fills the list, StartUnits runs and records the pending units, and StopUnits
 * unwinds that record from its end. Registration comes first, because the record holds pointers
 * into the list, whose entries move when it grows.
 */
#include "Startup.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kelnor {

namespace {
struct UnitEntry {
  std::string name;
  int rank;
  std::function<void()> start, stop;
  bool started = false;
};
std::vector<UnitEntry>& Units() {
  static std::vector<UnitEntry> units;
  return units;
}
std::vector<UnitEntry*>& StartedOrder() {
  static std::vector<UnitEntry*> order;
  return order;
}
}  // namespace

void RegisterUnit(const char* name, int rank, std::function<void()> start, std::function<void()> stop) {
  for (auto& u : Units())
    if (u.name == name) return;  // one registration per unit
  Units().push_back({name, rank, std::move(start), std::move(stop)});
}

void StartUnits() {
  std::vector<UnitEntry*> pending;
  for (auto& u : Units())
    if (!u.started) pending.push_back(&u);
  // Units of equal rank start in the order they were registered.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const UnitEntry* a, const UnitEntry* b) { return a->rank < b->rank; });
  for (UnitEntry* u : pending) {
    // Recorded before start runs, so StopUnits also stops a unit whose start threw.
    u->started = true;
    StartedOrder().push_back(u);
    if (u->start) u->start();
  }
}

void StopUnits() {
  auto& order = StartedOrder();
  while (!order.empty()) {
    UnitEntry* u = order.back();
    order.pop_back();
    u->started = false;
    if (u->stop) u->stop();
  }
}

bool UnitStarted(const char* name) {
  for (auto& u : Units())
    if (u.name == name) return u.started;
  return false;
}

}  // namespace kelnor
