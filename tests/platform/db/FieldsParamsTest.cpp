// Field values by type, text cut to size, null against empty text, and
// query parameters.
#include <gtest/gtest.h>

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/FakeServer.h"

namespace {

using db::FieldKind;
using db::FieldType;

// Tests one field at a time on a single-column result. Each InsertWith call stores a new packet
// under "P" and makes a dataset of its own, so a test can hold several fields at once; the
// parameter test uses only the server, owner and connection.
class FieldsTest : public ::testing::Test {
  protected:
    FakeServer server;
    vcl::TComponent owner{nullptr};
    TestConnection* conn = new TestConnection(&owner, server);

    // A dataset over one column of `type`, with one declared field for it,
    // in Insert state on a new record.
    db::TField* InsertWith(FieldType type, int size) {
        // Column and field share type and size, so binding converts nothing and only the setter
        // under test shapes the value. The packet has no rows, which leaves the appended record as
        // the only one.
        server.packets[u"P"] = Packet({{u"V", type, size}}, {});
        auto* ds = new db::TClientDataSet(&owner);
        ds->SetProviderName(u"P");
        ds->SetRemoteServer(conn);
        db::TField* f = db::CreateField(ds, &owner, type, u"V", size, FieldKind::Data, u"dsV");
        ds->Open();
        // Data fields can be written only in Edit or Insert state, so the record is left pending.
        // A test that needs the dataset gets it through DataSet() of the field.
        ds->Append();
        return f;
    }
};

// One conversion: input goes in through SetValue, stored is what Value() must hold, and text is
// what AsString must give.
struct FieldCase {
    const char* what;
    FieldType type;
    int size;
    rtl::Variant input;
    rtl::Variant stored;  // what Value() gives back, same alternative
    const char16_t* text;
};

TEST_F(FieldsTest, EachTypeStoresItsOwnFormAndReadsBackAsText) {
    // The cases with "62.5" and "1.5" need a point as decimal sign, whatever the machine's
    // settings are. The override lasts until the reset at the end.
    rtl::OverrideRegionalSettings({u'.', u','});
    const rtl::DateTime moment = rtl::DateTime::FromParts(2024, 5, 6, 7, 8, 9);
    // Text goes into a blob as UTF-8, so the two characters of "hé" are stored as three bytes and
    // read back as the same two characters.
    const std::string accented = "h\xc3\xa9";
    // The conversions follow the field's type: 2.6 is rounded to 3, not cut to 2; eight letters
    // are cut to a size of 5; FixedChar adds no blanks; and a date read as text gains its
    // milliseconds.
    const FieldCase cases[] = {
        {"smallint", FieldType::SmallInt, 0, I(-7), I(-7), u"-7"},
        {"smallint from text", FieldType::SmallInt, 0, T(u"12"), I(12), u"12"},
        {"integer rounds a double", FieldType::Integer, 0, F(2.6), I(3), u"3"},
        {"largeint", FieldType::LargeInt, 0, I(5), rtl::Variant(int64_t{5}), u"5"},
        {"float from integer", FieldType::Float, 0, I(3), F(3.0), u"3"},
        {"float from regional text", FieldType::Float, 0, T(u"62.5"), F(62.5), u"62.5"},
        {"text cut to size", FieldType::String, 5, T(u"abcdefgh"), T(u"abcde"), u"abcde"},
        {"fixed text not padded", FieldType::FixedChar, 3, T(u"ab"), T(u"ab"), u"ab"},
        {"text from a number", FieldType::String, 10, F(1.5), T(u"1.5"), u"1.5"},
        {"boolean from integer", FieldType::Boolean, 0, I(1), rtl::Variant(true), u"True"},
        {"date from text", FieldType::DateTime, 0, T(u"2024-05-06 07:08:09"), rtl::Variant(moment),
         u"2024-05-06 07:08:09.000"},
        {"blob from text", FieldType::Blob, 0, T(u"h\u00e9"),
         rtl::Variant(rtl::Blob(accented.begin(), accented.end())), u"h\u00e9"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        db::TField* f = InsertWith(c.type, c.size);
        f->SetValue(c.input);
        // Checks the kind held apart from the value, so a 3 left as an integer in a Float field
        // fails here however the comparison below treats numbers.
        EXPECT_EQ(f->Value().Raw().index(), c.stored.Raw().index());
        EXPECT_TRUE(f->Value() == c.stored);
        EXPECT_EQ(f->AsString(), c.text);
        EXPECT_FALSE(f->IsNull());
    }
    rtl::ResetRegionalSettings();
}

TEST_F(FieldsTest, NullStaysDistinctFromEmptyText) {
    db::TField* f = InsertWith(FieldType::String, 10);
    EXPECT_TRUE(f->IsNull());  // a new record starts null
    f->SetAsString(u"");
    EXPECT_FALSE(f->IsNull());
    EXPECT_EQ(f->AsString(), u"");
    f->Clear();
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->AsString(), u"");
    // Null reads as zero, false or empty text, so only IsNull can tell it from a real value of
    // that kind.
    EXPECT_EQ(f->AsFloat(), 0.0);
    EXPECT_EQ(f->AsInteger(), 0);
    EXPECT_FALSE(f->AsBoolean());
}

TEST_F(FieldsTest, ValuesThatDoNotFitAreRefusedAndTheOldValueStays) {
    db::TField* small = InsertWith(FieldType::SmallInt, 0);
    small->SetAsInteger(32767);
    // 32767 is the largest 16-bit value. One more must be refused, not wrapped to -32768, and the
    // refusal must come before the old value is touched.
    EXPECT_THROW(small->SetAsInteger(32768), rtl::EDatabaseError);
    EXPECT_THROW(small->SetAsFloat(-40000.0), rtl::EDatabaseError);
    EXPECT_EQ(small->AsInteger(), 32767);

    db::TField* number = InsertWith(FieldType::Integer, 0);
    // Text that is no number fails in conversion and so throws EConvertError, while a number out
    // of range throws EDatabaseError. The field stays null as it was.
    EXPECT_THROW(number->SetAsString(u"abc"), rtl::EConvertError);
    EXPECT_TRUE(number->IsNull());
}

TEST_F(FieldsTest, DataFieldsAreWrittenOnlyInEditOrInsert) {
    db::TField* f = InsertWith(FieldType::String, 10);
    db::TDataSet* ds = f->DataSet();
    // The dataset comes from InsertWith open and in Insert state. It is closed so that a second
    // field can be added, and the new open leaves it in Browse.
    ds->Close();
    auto* calc =
        db::CreateField(ds, &owner, FieldType::String, u"C", 10, FieldKind::Calculated, u"dsC");
    ds->Open();
    try {
        f->SetAsString(u"x");
        FAIL() << "written in Browse state";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"El conjunto de datos no está en modo de edición o inserción");
    }
    // A calculated field is no exception: outside the calculation handler it is refused as well.
    EXPECT_THROW(calc->SetAsString(u"x"), rtl::EDatabaseError);
}

TEST_F(FieldsTest, DisplayLabelDefaultsToTheFieldName) {
    db::TField* f = InsertWith(FieldType::Float, 0);
    EXPECT_EQ(f->DisplayLabel(), u"V");
    f->SetDisplayLabel(u"Identificación");
    // The label is only for display; the field name, which binding and searching use, stays the
    // same.
    EXPECT_EQ(f->DisplayLabel(), u"Identificación");
    EXPECT_EQ(f->FieldName(), u"V");
}

// ---- parameters -----------------------------------------------------------

TEST(ParamsTest, ByNameIgnoringCaseAndByPosition) {
    db::TParams params;
    params.CreateParam(FieldType::SmallInt, u"P_COD_EMPR", db::ParamType::Input);
    params.CreateParam(FieldType::Float, u"P_COD_EMPL", db::ParamType::Input);
    EXPECT_EQ(params.Count(), 2);
    // Compares addresses: both ways must lead to the same object, so that a value set by name is
    // the one sent by position.
    EXPECT_EQ(&params.ParamByName(u"p_cod_empl"), &params[1]);
    // FindParam answers a missing name with a null pointer, while ParamByName throws with the name
    // in the message.
    EXPECT_EQ(params.FindParam(u"P_COD_UNDI"), nullptr);
    try {
        params.ParamByName(u"P_COD_UNDI");
        FAIL() << "missing parameter found";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"No se encontró el parámetro 'P_COD_UNDI'");
    }
    // Two parameters have positions 0 and 1, so 2 is the first one out of range.
    EXPECT_THROW(params[2], rtl::EListError);
}

TEST(ParamsTest, EmptyStateUntilAssignedAndAfterClear) {
    db::TParam p(u"P", FieldType::SmallInt, db::ParamType::Input);
    EXPECT_TRUE(p.IsNull());
    p.SetAsSmallInt(3);
    EXPECT_FALSE(p.IsNull());
    EXPECT_EQ(p.AsInteger(), 3);
    // Assigning a null value has the same effect as Clear.
    p.SetValue(N());
    EXPECT_TRUE(p.IsNull());
    // Gives the parameter a value again, so that Clear has something to remove.
    p.SetAsSmallInt(0);
    p.Clear();
    EXPECT_TRUE(p.IsNull());
}

TEST(ParamsTest, SmallIntRangeIsCheckedNeverWrapped) {
    db::TParam p(u"P", FieldType::SmallInt, db::ParamType::Input);
    p.SetAsSmallInt(-32768);
    EXPECT_EQ(p.AsInteger(), -32768);
    // The range is checked before anything is stored, so -32768 survives both failures. A
    // parameter throws EConvertError here where a SmallInt field throws EDatabaseError.
    EXPECT_THROW(p.SetAsSmallInt(32768), rtl::EConvertError);
    EXPECT_THROW(p.SetAsSmallInt(-32769), rtl::EConvertError);
    EXPECT_EQ(p.AsInteger(), -32768);
}

TEST(ParamsTest, TypedSetterTypesOnlyAnUntypedParameter) {
    db::TParam untyped(u"A", FieldType::Unknown, db::ParamType::Unknown);
    // An Unknown parameter takes its type from the first typed setter. One that was given a type
    // keeps it, so Float stays Float even after SetAsString.
    untyped.SetAsSmallInt(1);
    EXPECT_EQ(untyped.DataType(), FieldType::SmallInt);
    db::TParam typed(u"B", FieldType::Float, db::ParamType::Input);
    typed.SetAsString(u"x");
    EXPECT_EQ(typed.DataType(), FieldType::Float);
}

TEST_F(FieldsTest, OpenSendsTheParametersInOrderWithTheirTypes) {
    server.packets[u"P"] = Packet({{u"V", FieldType::Integer, 0}}, {});
    auto* ds = new db::TClientDataSet(&owner);
    ds->SetProviderName(u"P");
    ds->SetRemoteServer(conn);
    ds->SetCommandText(u"SELECT V FROM T WHERE A = :A AND B = :B");
    ds->Params().CreateParam(FieldType::SmallInt, u"A", db::ParamType::Input).SetAsSmallInt(3);
    // Never given a value. It must still be sent in its place, empty, because leaving it out would
    // shorten the list for :A and :B.
    ds->Params().CreateParam(FieldType::String, u"B", db::ParamType::Input);
    ds->Open();
    EXPECT_EQ(server.lastCommandText, u"SELECT V FROM T WHERE A = :A AND B = :B");
    ASSERT_EQ(server.lastParams.size(), 2u);
    EXPECT_EQ(server.lastParams[0].name, u"A");
    EXPECT_EQ(server.lastParams[0].type, FieldType::SmallInt);
    EXPECT_TRUE(server.lastParams[0].value == I(3));
    EXPECT_EQ(server.lastParams[1].name, u"B");
    EXPECT_TRUE(server.lastParams[1].value.IsEmpty());
}

}  // namespace
