// The image lists of an item list: a freed image list is dropped from every
// role it served in and the change is announced; one that was replaced, or
// that outlives the extension, is left alone.
#include <gtest/gtest.h>

#include <memory>

#include "framework/ui/ImgList.h"
#include "tests/support_dataprovider/ProviderFixture.h"

using namespace kelnor;

namespace {

struct ImagesTest : ProviderFixture {
  void SetUp() override {
    ProviderFixture::SetUp();
    images = TAggregatedPersistentEx::Create<TSxCustomDataItemsImages>(provider->root);
  }
  int ListChanges() const {
    int n = 0;
    for (const auto& note : provider->notes)
      if (note.reason == crListChanged && !note.before) ++n;
    return n;
  }
  TSxCustomDataItemsImages* images = nullptr;
};

}  // namespace

TEST_F(ImagesTest, AFreedImageListIsDroppedFromEveryRole) {
  auto* shared = new TCustomImageList(16, 16);
  auto keep = std::make_unique<TCustomImageList>(16, 16);
  images->SetImages(shared);
  images->SetHotImages(shared);
  images->SetDisabledImages(keep.get());
  provider->notes.clear();

  delete shared;
  EXPECT_EQ(images->GetImages(), nullptr);
  EXPECT_EQ(images->GetHotImages(), nullptr);
  EXPECT_EQ(images->GetDisabledImages(), keep.get());
  EXPECT_EQ(ListChanges(), 2) << "each dropped role is announced";
  ASSERT_FALSE(provider->notes.empty());
  EXPECT_TRUE(provider->notes.front().before) << "bracketed like any change";
}

TEST_F(ImagesTest, AReplacedImageListMayBeFreedQuietly) {
  auto* first = new TCustomImageList(16, 16);
  auto second = std::make_unique<TCustomImageList>(16, 16);
  images->SetImages(first);
  images->SetHotImages(first);
  images->SetImages(second.get());
  provider->notes.clear();

  // Still the hot images: freeing it drops that role only.
  delete first;
  EXPECT_EQ(images->GetHotImages(), nullptr);
  EXPECT_EQ(images->GetImages(), second.get());
  EXPECT_EQ(ListChanges(), 1);

  auto* third = new TCustomImageList(16, 16);
  images->SetHotImages(third);
  images->SetHotImages(nullptr);
  provider->notes.clear();
  delete third;
  EXPECT_EQ(ListChanges(), 0) << "no longer watched";
}

TEST_F(ImagesTest, AnImageListOutlivingTheExtensionIsLeftAlone) {
  auto list = std::make_unique<TCustomImageList>(16, 16);
  images->SetImages(list.get());
  provider->root->RemoveExtension(images);
  images = nullptr;
  provider->notes.clear();
  list.reset();  // must not reach the freed extension
  EXPECT_TRUE(provider->notes.empty());
}
