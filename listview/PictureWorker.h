// A list cell's picture is decoded and drawn in the drawing worker
// (worker/DrawWorker.h) wherever the program can start one: GDI+ plays a
// metafile's records and decodes a picture without any bound, so in the
// window's own process a hostile file would hold the window or take its
// memory. The window asks once for the picture's size and once for each
// size a cell shows it at; the answers come while the window's loop runs,
// the list views are painted again, and a picture the worker could not
// draw shows why in its place.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "worker/DrawWorker.h"

namespace kelnor {

class THTMLPicture;

// The worker's side: registers the drawer of list pictures.
void RegisterListPictureDrawer();

// ---- The window's side

// Lays pixels the worker drew (premultiplied alpha, top-down, the
// rectangle's size) over what dc shows in rect.
void BlendListPixels(HDC dc, const RECT& rect, const std::vector<uint32_t>& pixels);

// True when list pictures go through the worker (the program answers its
// switch); false where they are drawn in the window's process.
bool ListPicturesInWorker();
// Asks for picture (of its generation) at width x height (0 x 0: only its
// size); an ask already waiting or under way is not repeated.
void AskListPicture(THTMLPicture* picture, uint64_t generation, int width, int height);
// Forgets every ask of picture (it is being freed or loads new bytes).
void ForgetListPicture(THTMLPicture* picture);
// True while an ask waits or is under way.
bool ListPicturesPending();
// Looks once at the worker, never waiting (the window's timer calls it
// while an ask is pending; a test may call it directly).
void PollListPictures();
// The worker that draws them (its limits and process, for tests).
TDrawWorker& ListPictureWorker();
// Called after an answer came: the list views paint again. Returns a
// number to remove it with.
int AddListPictureListener(std::function<void()> listener);
void RemoveListPictureListener(int id);

}  // namespace kelnor
