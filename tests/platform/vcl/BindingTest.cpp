// Event handlers bound by name: a derived form's published methods take the
// base form's events and call the base handlers explicitly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"

namespace db {
// Empty because the handlers only ask whether the pointer is null.
class TField {};  // stands in for the data layer's field
}  // namespace db

namespace {

using namespace vcl;

// A non-visual component with a data-change event, bound the way the data
// layer binds its own events.
class TTestDataSource : public TComponent {
  public:
    using TComponent::TComponent;
    TDataChangeEvent OnDataChange;
    // Turns an event name from a binding into a reference to the member, ignoring case. Names it
    // does not know go on to the base class, so inherited events can still be bound.
    TEventRef FindEvent(rtl::StringView name) override {
        if (rtl::SameText(name, u"OnDataChange")) {
            return TEventRef::To(OnDataChange);
        }
        return TComponent::FindEvent(name);
    }
};

// Stands for a form with its resource: the constructor creates the controls, publishes the
// handlers under names and binds events to those names, not to the functions. The names are
// resolved only after construction, which lets a derived constructor publish its own handlers
// first.
class TBaseForm : public TForm {
  public:
    explicit TBaseForm(TComponent* owner) : TForm(owner) {
        cmbEmpresa = new TComboBox(this);
        cmbEmpresa->SetParent(this);
        cmbEmpresa->AddItem(u"Todas", 0);
        // The second argument is the item's data, so index 1 stands for company 3, not company 1.
        cmbEmpresa->AddItem(u"Empresa 3", 3);
        dtsFrm = new TTestDataSource(this);
        spbPreview = new TSpeedButton(this);
        spbPreview->SetParent(this);

        PublishMethod(u"FormCreate", this, &TBaseForm::FormCreate);
        PublishMethod(u"cmbEmpresaChange", this, &TBaseForm::cmbEmpresaChange);
        PublishMethod(u"dtsFrmDataChange", this, &TBaseForm::dtsFrmDataChange);
        PublishMethod(u"spbPreviewClick", this, &TBaseForm::spbPreviewClick);
        // Only the names are recorded at this point. Resolving them now would fix the base
        // handlers before the derived class could replace them.
        BindEvent(this, u"OnCreate", u"FormCreate");
        BindEvent(cmbEmpresa, u"OnChange", u"cmbEmpresaChange");
        BindEvent(dtsFrm, u"OnDataChange", u"dtsFrmDataChange");
        BindEvent(spbPreview, u"OnClick", u"spbPreviewClick");
    }

    void FormCreate(TComponent*) { log.push_back("base FormCreate"); }
    void cmbEmpresaChange(TComponent*) {
        // Reads the data of the selected item, so company changes only when this base handler
        // runs.
        company = static_cast<int>(cmbEmpresa->ItemData(cmbEmpresa->ItemIndex()));
        log.push_back("base cmbEmpresaChange");
    }
    void dtsFrmDataChange(TComponent*, db::TField*) { log.push_back("base dtsFrmDataChange"); }
    void spbPreviewClick(TComponent*) { log.push_back("base preview"); }

    TComboBox* cmbEmpresa;
    TTestDataSource* dtsFrm;
    TSpeedButton* spbPreview;
    std::vector<std::string> log;
    int company = -1;
};

// Publishes three names again with its own methods. The base constructor has already run, so these
// later entries replace the base ones, and the bindings made there reach the derived handlers
// without being repeated.
class TDerivedForm : public TBaseForm {
  public:
    explicit TDerivedForm(TComponent* owner) : TBaseForm(owner) {
        PublishMethod(u"FormCreate", this, &TDerivedForm::FormCreate);
        PublishMethod(u"cmbEmpresaChange", this, &TDerivedForm::cmbEmpresaChange);
        PublishMethod(u"dtsFrmDataChange", this, &TDerivedForm::dtsFrmDataChange);
        PublishMethod(u"BitBtnReporte", this, &TDerivedForm::BitBtnReporte);
        // The derived resource points an inherited command elsewhere.
        BindEvent(spbPreview, u"OnClick", u"BitBtnReporte");
    }

    void FormCreate(TComponent* sender) {
        log.push_back("derived before base");
        // The qualified name is needed: the handlers are not virtual, and a plain FormCreate here
        // would call itself without end.
        TBaseForm::FormCreate(sender);
        log.push_back("derived after base");
    }
    void cmbEmpresaChange(TComponent* sender) {
        // The base handler goes first because it sets company, which the next line logs.
        TBaseForm::cmbEmpresaChange(sender);
        log.push_back("derived sees company " + std::to_string(company));
    }
    void dtsFrmDataChange(TComponent* sender, db::TField* field) {
        TBaseForm::dtsFrmDataChange(sender, field);
        log.push_back(field == nullptr ? "derived record changed" : "derived field changed");
    }
    void BitBtnReporte(TComponent*) { log.push_back("derived report"); }
};

// Starts each test with reset services. Only tests that use CreateForm on form set the pointer; in
// the others it is still null when TearDown passes it to Free.
class Binding : public ::testing::Test {
  protected:
    void SetUp() override { Services().Reset(); }
    void TearDown() override { TComponent::Free(form); }
    TDerivedForm* form = nullptr;
};

TEST_F(Binding, DerivedHandlersTakeTheBaseEventsAndCallTheBaseHandlers) {
    Application().CreateForm(form);
    ASSERT_NE(form, nullptr);
    // CreateForm has already fired OnCreate. The name was bound in the base constructor, yet the
    // derived handler runs and wraps the base one.
    EXPECT_EQ(form->log, (std::vector<std::string>{"derived before base", "base FormCreate",
                                                   "derived after base"}));

    // Drops the creation entries so that the next comparison holds only the events fired below.
    form->log.clear();
    EXPECT_TRUE(SelectItem(form->cmbEmpresa, 1));
    db::TField field;
    // A null field stands for a change of the whole record, a field pointer for a change in that
    // field.
    form->dtsFrm->OnDataChange(form->dtsFrm, nullptr);
    form->dtsFrm->OnDataChange(form->dtsFrm, &field);
    // The derived binding of OnClick replaces the base one, so only "derived report" is logged and
    // "base preview" does not appear.
    EXPECT_TRUE(Click(form->spbPreview));
    EXPECT_EQ(form->log, (std::vector<std::string>{
                             "base cmbEmpresaChange", "derived sees company 3",
                             "base dtsFrmDataChange", "derived record changed",
                             "base dtsFrmDataChange", "derived field changed", "derived report"}));
}

TEST_F(Binding, PublishedMethodsAreFoundByNameWithTheirType) {
    TDerivedForm local(nullptr);
    EXPECT_TRUE(local.MethodAddress<TNotifyEvent>(u"formcreate"));
    // The name exists but its handler takes other parameters. The lookup compares the event type
    // too, as calling through the wrong signature would be undefined behaviour.
    EXPECT_FALSE(local.MethodAddress<TKeyPressEvent>(u"FormCreate"));
    EXPECT_FALSE(local.MethodAddress<TNotifyEvent>(u"NoSuchMethod"));
    // Construction alone resolves nothing; that is left to AfterConstruction, which is not called
    // here.
    EXPECT_FALSE(local.BindingsResolved());
}

// A form whose resource names something that is not there.
class TBrokenForm : public TForm {
  public:
    // Takes the names as arguments so that one class covers each kind of failure. The edit gets a
    // component name because the error messages quote it.
    TBrokenForm(TComponent* owner, std::u16string event, std::u16string method) : TForm(owner) {
        edit = new TEdit(this);
        edit->SetName(u"DBEdit1");
        PublishMethod(u"DBEdit1Change", TNotifyEvent([](TComponent*) {}));
        BindEvent(edit, event, method);
    }
    TEdit* edit;
};

TEST_F(Binding, ResolutionFailsWithAnErrorNamingEventAndMethod) {
    struct Case {
        std::u16string event, method, expected;
    };
    // In order: the method name is not published, the method is published for another event type,
    // and the component has no such event.
    const Case cases[] = {
        {u"OnChange", u"DBEdit1Changed",
         u"El método 'DBEdit1Changed' para DBEdit1.OnChange no está publicado"},
        {u"OnKeyPress", u"DBEdit1Change",
         u"El método 'DBEdit1Change' no corresponde a DBEdit1.OnKeyPress"},
        {u"OnChanged", u"DBEdit1Change", u"El evento DBEdit1.OnChanged no existe"},
    };
    for (const Case& c : cases) {
        TBrokenForm form(nullptr, c.event, c.method);
        try {
            // Resolution happens here, not in the constructor, which stands outside the try block.
            form.AfterConstruction();
            ADD_FAILURE() << rtl::ToUtf8(c.event);
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), c.expected);
        }
    }
}

TEST_F(Binding, AFailedCreationClearsTheReference) {
    struct TFailing : TForm {
        explicit TFailing(TComponent* owner) : TForm(owner) {
            // FormCreate is not published in this class, so creation fails when the binding is
            // resolved.
            BindEvent(this, u"OnCreate", u"FormCreate");
        }
    };
    TFailing* failing = nullptr;
    const int before = Application().ComponentCount();
    EXPECT_THROW(Application().CreateForm(failing), rtl::Exception);
    EXPECT_EQ(failing, nullptr);
    // An unchanged count shows that the half-made form was also taken out of its owner, not only
    // cleared from the caller's pointer.
    EXPECT_EQ(Application().ComponentCount(), before);
}

TEST_F(Binding, BindingsMadeAfterCreationResolveAtOnce) {
    TForm local(nullptr);
    auto* button = new TBitBtn(&local);
    int clicks = 0;
    local.PublishMethod(u"Guardar", TNotifyEvent([&](TComponent*) { ++clicks; }));
    local.AfterConstruction();
    // Once AfterConstruction has run there is no later step to resolve names, so BindEvent has to
    // do it itself, and an unknown name throws straight from the call.
    local.BindEvent(button, u"OnClick", u"Guardar");
    EXPECT_TRUE(Click(button));
    EXPECT_EQ(clicks, 1);
    EXPECT_THROW(local.BindEvent(button, u"OnClick", u"Nada"), rtl::Exception);
}

}  // namespace
