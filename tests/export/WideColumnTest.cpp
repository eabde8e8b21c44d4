// A column wider than the worksheet's column-width record can hold.
#include "ExportTestUtil.h"

using namespace kelnor;
using namespace kelnor::test;

TEST(XlsWriter, ColumnsWiderThan255CharactersAreWrittenAs255) {
  // A text field of a Windows path's length gives a column of 261
  // characters; in 1/256 characters that does not fit 16 bits.
  TmdMemTable t;
  t.FieldDefs()->Add("Pad", ftString, 260);
  t.Open();
  t.Append();
  t.FieldByName("Pad")->SetAsString("C:\\map\\");
  t.Post();
  TempTree tree{"kelnor_xls_"};
  TDsExportToXLS x;
  x.SetDataSet(&t);
  x.SetColumnSource(csDataSet);
  x.SetAnimatedStatus(false);
  x.SetOptions(x.Options() & ~soShowMessage);
  x.SetFileName(tree.Root() + "breed.xls");
  x.RunExport();
  ASSERT_EQ(x.Statistic()->Result, erCompleted);
  auto widths = RecordsOf(ReadRecords(ReadBytes(x.FileName())), 0x0024);
  ASSERT_EQ(widths.size(), 1u);
  EXPECT_EQ(widths[0].U16(2), 255 * 256);
}
