// Shared pieces of the report engine tests: an in-memory data set, a small
// grouped design over it, and helpers to read outputs back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/reportengine/Report.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/Regional.h"
#include "tests/support/Tools.h"

namespace report_test {

// Rows of named columns; the layout knows it by `name`.
class TableDataSet : public report::DataSetAdapter {
  public:
    TableDataSet(rtl::String name, std::vector<rtl::String> columns)
        : name_(std::move(name)), columns_(std::move(columns)) {}

    void AddRow(std::vector<rtl::Variant> row) { rows_.push_back(std::move(row)); }
    size_t RowCount() const { return rows_.size(); }
    // Records visited by the engine, in order (First and Next).
    int Moves() const { return moves_; }

    rtl::String Name() const override { return name_; }
    void First() override {
        current_ = 0;
        ++moves_;
    }
    void Next() override {
        ++current_;
        ++moves_;
    }
    bool Eof() const override { return current_ >= rows_.size(); }
    bool IsEmpty() const override { return rows_.empty(); }
    rtl::Variant Value(const rtl::String& field) const override;

  private:
    rtl::String name_;
    std::vector<rtl::String> columns_;
    std::vector<std::vector<rtl::Variant>> rows_;
    size_t current_ = 0;
    int moves_ = 0;
};

// A grouped list: page header with page number and title, column titles,
// a group header per unit, one detail per row (code, name, percentage),
// a summary with the detail count and a footer with two variables.
struct GroupedReport {
    TableDataSet rows{u"Rows", {u"unit", u"unitName", u"code", u"name", u"pct"}};
    report::Report report;
    rtl::String program = u"Prog";
    rtl::String user = u"U7";

    GroupedReport();
    // `perGroup` rows for each of units 10, 20, 30.
    void Fill(int perGroup);
};

// The standard output of a command line (a poppler tool reading a file).

// A fresh folder for one test's files.
std::filesystem::path TempDir();

std::string ReadFile(const std::filesystem::path& path);

// How often `needle` occurs in `haystack`.
size_t CountOf(const std::string& haystack, const std::string& needle);

// A PNG of the given size, one colour.
rtl::Blob MakePng(int width, int height);

// Every band span of a page, by kind.
std::vector<report::BandKind> BandKinds(const report::Page& page);

using testing_support::RegionalScope;

inline std::string U8(rtl::StringView s) {
    return rtl::ToUtf8(s);
}

}  // namespace report_test
