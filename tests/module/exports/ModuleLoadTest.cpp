// Loads the built module the way a host does: dlopen, the exported entries
// by name, and the process-wide globals and application object it shares.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "framework/Ugnnorma.h"
#include "platform/db/DataAwareControls.h"
#include "platform/reportengine/Preview.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "server/DatabaseCreation.h"
#include "server/QNmUndieDmr.h"
#include "server/RegisterServers.h"

namespace {

using LoadW = uint32_t (*)(int32_t, const char16_t*, const char16_t*, const char16_t*,
                           const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                           const char16_t*);
using LoadB = uint32_t (*)(int32_t, rtl::BSTR, rtl::BSTR, rtl::BSTR, rtl::BSTR, rtl::BSTR,
                           rtl::BSTR, rtl::BSTR, rtl::BSTR);
using Unload = void (*)();
using IdentityB = void (*)(rtl::BSTR*);
using IdentityW = const char16_t* (*)(const char16_t**);
using Size2 = void (*)(int32_t, int32_t);
using Size1 = void (*)(int32_t);
using Size2W = void (*)(const char16_t*, const char16_t*);

// Expected identity texts. The .NET values are compared both with the globals a load fills and
// with what the identity entries return. They are arrays of this test, so comparisons must go by
// content and not by address.
constexpr char16_t kGuidNet[] = u"{7D52E0B9-4C18-4A7F-8E33-1B6F9A0C5D24}";
constexpr char16_t kNameNet[] = u"QNmUndieBD.QNmUndie";
constexpr char16_t kToken[] = u"a0b4e2c8d7f3b1e9";

// Every test gets its own folder, database and dlopen handle. The gSt... globals and
// vcl::Application() are read directly from the test and show what the module wrote, so the test
// and the module must resolve to the same instances.
class Module : public ::testing::Test {
  protected:
    // The database file and the registered servers have to exist before any load, because
    // LoadDefault makes the module open dbPath_ and fill its window from it.
    void SetUp() override {
        // The process id separates test processes running at the same time, and the test name
        // separates tests within one process.
        folder_ = std::filesystem::temp_directory_path() /
                  ("rrhh_load_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        dbPath_ = rtl::FromUtf8((folder_ / "nomina.db").string());
        server::CreateFreshSqliteDatabase(rtl::ToUtf8(dbPath_), server::DemoSize::Small);
        server::RegisterServers();
        // RTLD_NOW binds every symbol here, so an unresolved one fails with a dlerror text instead
        // of at some later call. RTLD_LOCAL keeps the module's names out of the global lookup,
        // which leaves dlsym on this handle as the way to reach its entries.
        handle_ = dlopen(VEDAZUDU_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        // A fatal failure here leaves the entry pointers null and skips the test body, but gtest
        // still runs TearDown, hence the null checks there.
        ASSERT_NE(handle_, nullptr) << dlerror();
        loadW = Sym<LoadW>("QOpLoadDllW");
        loadB = Sym<LoadB>("QOpLoadDll");
        unload = Sym<Unload>("QOpUnLoadDll");
        guidB = Sym<IdentityB>("getServerGuidNet");
        nameB = Sym<IdentityB>("getServerNameNet");
        tokenB = Sym<IdentityB>("getServerPublicT");
        guidW = Sym<IdentityW>("getServerGuidNetW");
        nameW = Sym<IdentityW>("getServerNameNetW");
        tokenW = Sym<IdentityW>("getServerPublicTW");
        tamano = Sym<Size2>("CambiarTamano");
        altura = Sym<Size1>("CambiarAltura");
        tamanoW = Sym<Size2W>("CambiarTamanoW");
    }
    void TearDown() override {
        // Unload must come before dlclose, since its code lives in the module. Tests that have
        // already unloaded reach this as a repeated call, which the entry has to accept.
        if (unload != nullptr) {
            unload();
        }
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
        std::filesystem::remove_all(folder_);
    }
    // F appears only in the return type, so callers must name it. The check is an EXPECT because
    // ASSERT needs a void function; a missing name gives null and the remaining entries are still
    // looked up.
    template <class F>
    F Sym(const char* name) {
        void* p = dlsym(handle_, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    // The extra-parameter text covers both kinds of content: the quoted part ends up in gStParHpv
    // without its quotes, and the words around it, ALFA and BETA, become the items of gSlParams.
    uint32_t LoadDefault(const char16_t* protocol = u"sqlite",
                         const char16_t* version = u"5.2;2019-08-22") {
        return loadW(7, protocol, u"ALIAS", dbPath_.c_str(), u"ana", u"secreto", u"3",
                     u"ALFA \"AND COD_CCOS = 10\" BETA", version);
    }
    // Gives null once the form behind the handle is gone, which is how the tests detect that a
    // form was freed.
    static vcl::TCustomForm* Form(uint32_t hwnd) { return vcl::handles::Resolve(hwnd); }

    std::filesystem::path folder_;
    rtl::String dbPath_;
    void* handle_ = nullptr;
    LoadW loadW = nullptr;
    LoadB loadB = nullptr;
    Unload unload = nullptr;
    IdentityB guidB = nullptr, nameB = nullptr, tokenB = nullptr;
    IdentityW guidW = nullptr, nameW = nullptr, tokenW = nullptr;
    Size2 tamano = nullptr;
    Size1 altura = nullptr;
    Size2W tamanoW = nullptr;
};

// Names come in the application's own component order, so comparing the whole vector checks
// creation order as well as leftovers and duplicates.
std::vector<rtl::String> ApplicationComponents() {
    std::vector<rtl::String> names;
    for (int i = 0; i < vcl::Application().ComponentCount(); ++i) {
        names.push_back(vcl::Application().Component(i)->Name());
    }
    return names;
}

TEST_F(Module, LoadStoresEveryLoginValueAndCreatesTheThreeObjectsInOrder) {
    const uint32_t hwnd = LoadDefault();
    ASSERT_NE(hwnd, 0u);
    EXPECT_EQ(gStProtocolo, u"sqlite");
    EXPECT_EQ(gStAliasCnx, u"ALIAS");
    EXPECT_EQ(gStParSrv, dbPath_);
    EXPECT_EQ(gStParUsu, u"ana");
    EXPECT_EQ(gStParPas, u"secreto");
    EXPECT_EQ(gStParEmp, u"3");
    EXPECT_EQ(gStParHpv, u"AND COD_CCOS = 10");
    ASSERT_NE(gSlParams, nullptr);
    EXPECT_EQ(gSlParams->Items(), (std::vector<rtl::String>{u"ALFA", u"BETA"}));
    EXPECT_EQ(gStServerGUID, u"{3F1A9C27-8B4D-4E62-9A15-C07D2E9B6F48}");
    EXPECT_EQ(gStServerName, u"QNmUndie.QNmUndieDmr");
    EXPECT_EQ(gStServerGUIDNet, kGuidNet);
    EXPECT_EQ(gStServerNameNet, kNameNet);
    EXPECT_EQ(gStPublicKeyToken, kToken);
    EXPECT_EQ(gStVersionCliente, u"5.2");
    EXPECT_EQ(gStFechaCliente, u"2019-08-22");
    EXPECT_EQ(gStNombProg.Str(), u"QNmUndie");

    EXPECT_EQ(ApplicationComponents(),
              (std::vector<rtl::String>{u"DtmNmUndie", u"FrmNmUndie", u"RptNmUnemp"}));
    vcl::TCustomForm* form = Form(hwnd);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Name(), u"FrmNmUndie");
    EXPECT_FALSE(form->Visible()) << "the host shows the form, not the module";

    // On the demo database the window comes up filled for the first contract.
    auto* list = dynamic_cast<db::TDBGrid*>(form->FindComponent(u"DBGFrm"));
    auto* names = dynamic_cast<db::TDBEdit*>(form->FindComponent(u"DBEDtfNmbsEmpleado"));
    auto* units = dynamic_cast<vcl::TStringGrid*>(form->FindComponent(u"SGUnidad"));
    ASSERT_TRUE(list != nullptr && names != nullptr && units != nullptr);
    EXPECT_GT(list->RecordCount(), 0);
    EXPECT_FALSE(names->Text().empty());
    EXPECT_GT(units->RowCount(), 1);
    // Row 1 holds the first unit, which is why the row count above must exceed 1 before this cell
    // is read.
    EXPECT_FALSE(units->Cell(1, 1).empty()) << "the first unit's name";

    // Unloading explicitly, ahead of TearDown, allows the checks below to see the state it leaves.
    unload();
    EXPECT_TRUE(ApplicationComponents().empty());
    EXPECT_EQ(Form(hwnd), nullptr) << "the handle dies with its form";
}

// The order of the cases matters too: "5.2" follows ";2019-08-22" and expects an empty date, so a
// load that kept the earlier date would fail. Only the first semicolon splits, so "5.2;2019;x"
// gives "5.2" and "2019;x".
TEST_F(Module, VersionArgumentSplitsAtTheFirstSemicolon) {
    struct Case {
        const char16_t* argument;
        const char16_t* version;
        const char16_t* date;
    };
    for (const Case& c :
         {Case{u"5.2;2019-08-22", u"5.2", u"2019-08-22"}, Case{u";2019-08-22", u"", u"2019-08-22"},
          Case{u"5.2", u"5.2", u""}, Case{u"5.2;", u"5.2", u""},
          Case{u"5.2;2019;x", u"5.2", u"2019;x"}, Case{nullptr, u"", u""}}) {
        LoadDefault(u"sqlite", c.argument);
        EXPECT_EQ(gStVersionCliente, c.version);
        EXPECT_EQ(gStFechaCliente, c.date);
        unload();
    }
}

TEST_F(Module, WideStringEntryCopiesAndReadsNullAsEmpty) {
    rtl::WideString protocol(u"SQLite");
    rtl::WideString server(dbPath_);
    rtl::WideString blanks(u"   ");
    // The list pointer is kept to show that a blank extra parameter leaves the existing list in
    // place, while the marker text set next must be overwritten by the three blanks.
    rtl::StringList* before = gSlParams;
    gStParHpv = u"previo";
    ASSERT_NE(loadB(-1, protocol.Get(), nullptr, server.Get(), nullptr, nullptr, nullptr,
                    blanks.Get(), nullptr),
              0u);
    EXPECT_EQ(gStProtocolo, u"SQLite");
    EXPECT_EQ(gStParSrv, dbPath_);
    EXPECT_EQ(gStAliasCnx, u"");
    EXPECT_EQ(gStParUsu, u"");
    EXPECT_EQ(gStParPas, u"");
    EXPECT_EQ(gStParEmp, u"");
    // A blank extra-parameter string is stored as received and not parsed.
    EXPECT_EQ(gStParHpv, u"   ");
    EXPECT_EQ(gSlParams, before);
    EXPECT_EQ(protocol.Str(), u"SQLite") << "the caller keeps what it passed";
}

TEST_F(Module, FailedMainFormLeavesTheDataModuleForUnload) {
    // The base form's creation step cannot connect with an unknown protocol.
    EXPECT_THROW(LoadDefault(u"nosuch"), rtl::EConnectionError);
    // Creation runs data module, main form, report. The form throws, so the report is never made
    // and the data module stays owned by the application until unload.
    EXPECT_EQ(ApplicationComponents(), (std::vector<rtl::String>{u"DtmNmUndie"}));
    tamano(800, 600);  // no form: nothing to resize, nothing to crash
    unload();
    EXPECT_TRUE(ApplicationComponents().empty());
    unload();  // a second unload finds nothing
}

TEST_F(Module, ASecondLoadWithoutUnloadStartsAfresh) {
    const uint32_t first = LoadDefault();
    const uint32_t second = LoadDefault();
    // This also relies on the second window getting a different handle value; a reused one would
    // resolve to the new form.
    EXPECT_EQ(Form(first), nullptr) << "the earlier window is gone";
    ASSERT_NE(Form(second), nullptr);
    EXPECT_EQ(ApplicationComponents(),
              (std::vector<rtl::String>{u"DtmNmUndie", u"FrmNmUndie", u"RptNmUnemp"}));
}

TEST_F(Module, IdentityValuesBeforeAndAfterLoad) {
    // Run once before any load and once after, since the identity entries must answer the same
    // whether or not the module's objects exist.
    auto checkAll = [&] {
        const char16_t* p1 = nullptr;
        const char16_t* p2 = nullptr;
        // The entry returns the text and also stores its address in the argument. EXPECT_EQ takes
        // its operands by reference, so p1 is compared after the call has filled it.
        EXPECT_EQ(guidW(&p1), p1);
        EXPECT_EQ(guidW(&p2), p1) << "the module's constant text, same address";
        EXPECT_EQ(rtl::String(p1), kGuidNet);
        EXPECT_EQ(rtl::String(nameW(&p1)), kNameNet);
        EXPECT_EQ(rtl::String(tokenW(&p1)), kToken);

        // The variable starts with an allocated string, and each entry puts its own in place of
        // the one before. The caller owns what it holds at the end and frees it once.
        rtl::BSTR value = rtl::SysAllocString(u"previo");
        guidB(&value);
        EXPECT_EQ(rtl::BstrView(value), kGuidNet);
        nameB(&value);
        EXPECT_EQ(rtl::BstrView(value), kNameNet);
        tokenB(&value);
        EXPECT_EQ(rtl::BstrView(value), kToken);
        // SysStringLen counts characters, not bytes, and the token has 16.
        EXPECT_EQ(rtl::SysStringLen(value), 16u);
        rtl::SysFreeString(value);
    };
    checkAll();
    LoadDefault();
    checkAll();
}

TEST_F(Module, SizingEntriesResizeTheMainForm) {
    vcl::TCustomForm* form = Form(LoadDefault());
    ASSERT_NE(form, nullptr);
    tamanoW(u"800", u"600");
    EXPECT_EQ(form->Width(), 800);
    EXPECT_EQ(form->Height(), 600);
    tamano(1024, 700);
    EXPECT_EQ(form->Width(), 1024);
    EXPECT_EQ(form->Height(), 700);
    // Only the height changes; the width of 1024 from the call before must survive.
    altura(500);
    EXPECT_EQ(form->Width(), 1024);
    EXPECT_EQ(form->Height(), 500);

    try {
        // The first number is valid and the second is not. The width staying at 1024 instead of
        // 900 shows that both texts are converted before the form is touched.
        tamanoW(u"900", u"abc");
        ADD_FAILURE() << "expected a conversion error";
    } catch (const rtl::EConvertError& e) {
        EXPECT_NE(rtl::String(e.Message()).find(u"'abc'"), rtl::String::npos);
    }
    EXPECT_EQ(form->Width(), 1024) << "a failed conversion resizes nothing";
    EXPECT_EQ(form->Height(), 500);

    unload();
    tamano(10, 10);  // after unload: no form, no crash
    altura(10);
}

}  // namespace

namespace {

// A host that unloads from the main form's close event, as some do: the
// unload runs the form's close, which calls the unload again. The second call
// does nothing and nothing freed is used (ASan checks in its round).
TEST_F(Module, AnUnloadFromTheFormsOwnCloseEventIsSafe) {
    const uint32_t hwnd = LoadDefault();
    ASSERT_NE(hwnd, 0u);
    vcl::TCustomForm* form = Form(hwnd);
    ASSERT_NE(form, nullptr);
    int closes = 0;
    Unload entry = unload;
    // The handler captures locals by reference, so the form has to be gone before this body ends.
    // The unload below sees to that; leaving it to TearDown would run the handler after those
    // locals died.
    form->OnClose = [&](vcl::TComponent*, vcl::TCloseAction&) {
        ++closes;
        entry();
    };
    unload();
    // A count of one shows that the nested unload did not start a second close.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Form(hwnd), nullptr) << "the form is gone, its handle too";
    EXPECT_TRUE(ApplicationComponents().empty());
    unload();  // a later unload finds nothing to free
}

}  // namespace

namespace {

// Stands in for a host's message box or preview that unloads the module
// while it is open (as a host ending on a lost display may do).
struct UnloadingDisplay : vcl::IErrorDisplay {
    void ShowError(const rtl::String& text) override {
        // The text is copied before the unload, so the later check does not depend on what the
        // reference still names afterwards.
        message = text;
        unload();
    }
    Unload unload = nullptr;
    rtl::String message;
};
struct UnloadingPreview : report::PreviewWindow {
    void Show(const report::PreviewRequest&) override {
        ++shown;
        unload();
    }
    Unload unload = nullptr;
    int shown = 0;
};

// A host may call the unload entry from inside one of the module's events: a
// click or a key whose handler it set, the message box of a refused save, or
// the report preview, after which the module's report command goes on with
// its data module. The objects stay until the event is over, then go; nothing
// freed is used (ASan checks in its round).
TEST_F(Module, AnUnloadFromInsideAnEventOfTheModuleFreesWhenTheEventIsOver) {
    const std::vector<std::string> cases = {"click", "key", "refused save", "preview"};
    // Each pass loads afresh, so a handler replaced in one case is not carried into the next.
    for (const std::string& how : cases) {
        SCOPED_TRACE(how);
        const uint32_t hwnd = LoadDefault();
        vcl::TCustomForm* form = Form(hwnd);
        ASSERT_NE(form, nullptr);
        form->Show();
        auto* grid = dynamic_cast<vcl::TStringGrid*>(form->FindComponent(u"SGUnidad"));
        auto* report = dynamic_cast<vcl::TControl*>(form->FindComponent(u"spbReporte"));
        auto* save = dynamic_cast<vcl::TControl*>(form->FindComponent(u"BitBtnGuardar"));
        ASSERT_TRUE(grid != nullptr && report != nullptr && save != nullptr);
        ASSERT_GT(grid->RowCount(), 1);
        Unload entry = unload;
        bool formDuringEvent = false;
        // Asks for the form directly after the entry returns, while the event is still running, to
        // tell a postponed release from an immediate one.
        auto unloadHere = [&] {
            entry();
            formDuringEvent = Form(hwnd) != nullptr;
        };
        UnloadingDisplay display;
        display.unload = unload;
        UnloadingPreview preview;
        preview.unload = unload;
        vcl::Services().SetErrorDisplay(&display);
        report::SetPreviewWindow(&preview);

        if (how == "click") {
            // Assigning OnClick puts the test's handler in place of the one the form came with.
            // The preview case leaves it alone, so there the same click runs the module's report
            // command.
            report->OnClick = [&](vcl::TComponent*) { unloadHere(); };
            vcl::Click(report);
        } else if (how == "key") {
            grid->OnKeyUp = [&](vcl::TComponent*, uint16_t&, vcl::TShiftState) { unloadHere(); };
            vcl::PressKey(grid, vcl::VK_DOWN);
        } else if (how == "refused save") {
            ASSERT_TRUE(vcl::SetCellText(grid, 2, 1, u"7"));
            // Enabled by hand so that the click reaches the save, whose refusal then opens the
            // message display that unloads.
            save->SetEnabled(true);
            vcl::Click(save);
            EXPECT_FALSE(display.message.empty());
        } else {
            vcl::Click(report);
            EXPECT_EQ(preview.shown, 1);
        }
        // Display and preview are locals of this pass, so they are unhooked before they go out of
        // scope.
        vcl::Services().SetErrorDisplay(nullptr);
        report::SetPreviewWindow(nullptr);
        // Only these two cases go through unloadHere. The others unload from the display or the
        // preview and leave the flag false.
        if (how == "click" || how == "key") {
            EXPECT_TRUE(formDuringEvent) << "the event's own objects stay while it runs";
        }
        // No further unload is called here: the release must have finished by the time the click
        // or key call returned.
        EXPECT_EQ(Form(hwnd), nullptr);
        EXPECT_TRUE(ApplicationComponents().empty());
    }
}

}  // namespace
