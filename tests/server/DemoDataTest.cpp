#include <gtest/gtest.h>

#ifdef RRHH_TEST_WITH_QT
#include <QImage>
#endif

#include "server/Backend.h"
#include "server/DemoData.h"
#include "server/Png.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ServerTestDatabase.h"

namespace {

using namespace testsupport;

db::DataPacket Dump(const db::ConnectionParams& params, const char16_t* sql) {
    return server::OpenBackend(params)->Query(sql, {});
}

TEST(DemoData, SameSizeGivesTheSameRows) {
    auto a = testdb::TestDatabase::Create(testdb::Kind::SQLite, server::DemoSize::Small);
    auto b = testdb::TestDatabase::Create(testdb::Kind::SQLite, server::DemoSize::Small);
    for (const char16_t* sql : {u"SELECT * FROM BI_EMPLE ORDER BY COD_EMPR, COD_EMPL",
                                u"SELECT * FROM NM_UNDIE ORDER BY 4, 5, 6, 7"}) {
        auto x = Dump(a->Params(), sql);
        auto y = Dump(b->Params(), sql);
        ASSERT_EQ(x.rows.size(), y.rows.size());
        EXPECT_TRUE(x.rows == y.rows);
    }
}

TEST(DemoData, EmptySizeLeavesTheTablesEmpty) {
    auto db = testdb::TestDatabase::Create(testdb::Kind::SQLite, server::DemoSize::Empty);
    EXPECT_TRUE(Dump(db->Params(), u"SELECT * FROM NM_CONTR").rows.empty());
    EXPECT_TRUE(Dump(db->Params(), u"SELECT * FROM GN_EMPRE").rows.empty());
}

TEST(DemoData, SizeNamesParse) {
    server::DemoSize size = server::DemoSize::Empty;
    EXPECT_TRUE(server::ParseDemoSize("LARGE", size));
    EXPECT_EQ(size, server::DemoSize::Large);
    EXPECT_TRUE(server::ParseDemoSize("small", size));
    EXPECT_EQ(size, server::DemoSize::Small);
    EXPECT_FALSE(server::ParseDemoSize("huge", size));
}

// Reads the chunks back: lengths, types and CRCs, and the stored deflate
// blocks against the pixels.
TEST(Png, StoredBlocksAndChecksumsAreValid) {
    const int w = 300;
    const int h = 80;  // more than one 64 KiB stored block
    std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<uint8_t>(i * 7);
    }
    const rtl::Blob png = server::EncodePngRgb(w, h, rgb);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));

    auto u32 = [&](size_t at) {
        return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
               (uint32_t{png[at + 2]} << 8) | png[at + 3];
    };
    std::vector<std::string> types;
    rtl::Blob idat;
    size_t at = 8;
    while (at < png.size()) {
        const uint32_t len = u32(at);
        const std::string type(png.begin() + static_cast<long>(at) + 4,
                               png.begin() + static_cast<long>(at) + 8);
        types.push_back(type);
        std::span<const uint8_t> typed(png.data() + at + 4, len + 4);
        EXPECT_EQ(server::Crc32(typed), u32(at + 8 + len)) << type;
        if (type == "IHDR") {
            EXPECT_EQ(u32(at + 8), static_cast<uint32_t>(w));
            EXPECT_EQ(u32(at + 12), static_cast<uint32_t>(h));
        }
        if (type == "IDAT") {
            idat.assign(png.begin() + static_cast<long>(at) + 8,
                        png.begin() + static_cast<long>(at + 8 + len));
        }
        at += 12 + len;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    // zlib header, stored blocks, Adler-32 of the filtered scan lines.
    ASSERT_GE(idat.size(), 6u);
    EXPECT_EQ((idat[0] * 256 + idat[1]) % 31, 0);
    rtl::Blob raw;
    size_t p = 2;
    bool last = false;
    while (!last) {
        last = (idat[p] & 1) != 0;
        EXPECT_EQ(idat[p] & 6, 0);
        const size_t len = idat[p + 1] | (idat[p + 2] << 8);
        const size_t nlen = idat[p + 3] | (idat[p + 4] << 8);
        EXPECT_EQ(len ^ 0xFFFF, nlen);
        raw.insert(raw.end(), idat.begin() + static_cast<long>(p) + 5,
                   idat.begin() + static_cast<long>(p + 5 + len));
        p += 5 + len;
    }
    EXPECT_EQ(server::Adler32(raw), (uint32_t{idat[p]} << 24) | (uint32_t{idat[p + 1]} << 16) |
                                        (uint32_t{idat[p + 2]} << 8) | idat[p + 3]);
    ASSERT_EQ(raw.size(), static_cast<size_t>((w * 3 + 1) * h));
    for (int y = 0; y < h; ++y) {
        const size_t line = static_cast<size_t>(y * (w * 3 + 1));
        EXPECT_EQ(raw[line], 0);
        EXPECT_TRUE(std::equal(raw.begin() + static_cast<long>(line) + 1,
                               raw.begin() + static_cast<long>(line) + 1 + w * 3,
                               rgb.begin() + static_cast<long>(y * w * 3)));
    }
}

TEST(Png, KnownChecksums) {
    const std::string text = "123456789";
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(server::Crc32(bytes), 0xCBF43926u);
    EXPECT_EQ(server::Adler32(bytes), 0x091E01DEu);
}

#ifdef RRHH_TEST_WITH_QT
TEST(Png, CompanyLogoDecodesWithARealDecoder) {
    const rtl::Blob logo = server::CompanyLogo(1);
    QImage image;
    ASSERT_TRUE(image.loadFromData(logo.data(), static_cast<int>(logo.size()), "PNG"));
    EXPECT_EQ(image.width(), 120);
    EXPECT_EQ(image.height(), 60);
    EXPECT_EQ(image.pixelColor(30, 30), QColor(30, 90, 160));  // the disc
    EXPECT_EQ(image.pixelColor(55, 5), QColor(255, 255, 255));
}
#endif

}  // namespace
