// The settings window (module 100110), opened from the tree on the one settings row: its pages
// and card machines, saving with its checks, the home currency that changes with the save,
// cancel and the close question.
#include "core/Errors.h"
#include "forms/DBGrid.h"
#include "forms/FieldControls.h"
#include "forms/ModuleKit.h"
#include "shell/CoinfoChecks.h"
#include "support/TestDb.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>

using namespace kv;

namespace {

constexpr int kCoinfo = 100110;

class CoinfoETest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Three currencies besides the home one. USD at 7 and HKD at 0.9 feed the rate conversions
        // expected after a home-currency change. XXX has a zero rate, which the refused-save test
        // relies on.
        db.exec(u"insert into Mf_Cur(CurCode, CDesc, CurRate) values ('USD', '美元', 7), ('HKD', '港币', 0.9), ('XXX', '无汇率', 0)"_s);
        // One card machine on the settings row's Sid, with Sn 1 and MachNo 01. The tests expect
        // one machine at the start and Sn 2 for the next row appended.
        db.exec(u"insert into Kq_Mach(Mid, Sn, MachNo, FType, MachModel, Note) values (?, 1, '01', 1, 1, '大门')"_s, {session->settings.CoSid});
    }
    // Opens the window as the navigation tree does; `drive` works it and closes it.
    void open(const std::function<void(TEditBaseForm&)>& drive)
    {
        // The modal callback runs only if the module really shows its window modally. Otherwise
        // ran stays false, and the failure prints the last prompt text, which usually tells why
        // the window did not open.
        bool ran = false;
        prompter.answerModal([&](QObject* o) {
            ran = true;
            auto& e = *static_cast<TEditBaseForm*>(o);
            drive(e);
            // drive is expected to close the window, normally with reject. The form's result
            // becomes the answer of the modal call.
            return e.result();
        });
        // The open is wrapped in runCommand, as a user command from the navigation tree would be,
        // so the window is shown modally and handed to the callback above.
        runCommand(*session, [&] { openModule(*session, kCoinfo, u"公司信息"_s); });
        EXPECT_TRUE(ran) << prompter.lastText().toStdString();
    }
    // Returns null when the field's control is not a QLineEdit; callers dereference it without
    // checking.
    static QLineEdit* box(TEditBaseForm& e, const QString& field) { return qobject_cast<QLineEdit*>(e.control(field)); }
    // What the user does in a box: types the text and leaves it.
    static void type(TEditBaseForm& e, const QString& field, const QString& text)
    {
        QLineEdit* b = box(e, field);
        b->setText(text);
        // setText alone does not emit editingFinished, so the signal is emitted by hand to act
        // like the user leaving the box.
        Q_EMIT b->editingFinished();
    }
    static void choose(TEditBaseForm& e, const QString& field, const QString& text)
    {
        auto* c = qobject_cast<QComboBox*>(e.control(field));
        // findText matches the whole visible text, such as "USD-)美元". The ASSERT ends only this
        // helper, not the test, when the text is missing.
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        // setCurrentIndex emits currentIndexChanged but not activated, and activated is what a
        // user's pick produces, so it is emitted by hand.
        Q_EMIT c->activated(i);
    }
    static QRadioButton* radio(TEditBaseForm& e, const QString& field, int id)
    {
        // The buttons are looked up by their id in the control's button group. Clicking id 1 of
        // logPermission later reads back from the row as "1", so the ids are the stored values.
        return qobject_cast<QRadioButton*>(e.control(field)->findChild<QButtonGroup*>()->button(id));
    }
    static QString currentPage(TEditBaseForm& e)
    {
        // The header panel is a tab widget, and each page is identified by its tab text.
        auto* tabs = qobject_cast<QTabWidget*>(e.EditBaseDataPanel);
        return tabs->tabText(tabs->currentIndex());
    }
    static bool onPage(TEditBaseForm& e, const QString& page, QWidget* w) { return e.headerPage(page)->isAncestorOf(w); }
    QString stored(const QString& column)
    {
        // The ::text cast makes every column comparable as text. For example, SSLevel 0.355 reads
        // back as "0.355000".
        return scalar(u"select "_s + column + u"::text from sys_Coinfo"_s).toString();
    }
    QString currencies()
    {
        // Folds every currency into one text of code:rate:fixed, ordered by code, so a single
        // comparison covers all rates and which one is the home currency.
        return scalar(u"select string_agg(CurCode || ':' || CurRate || ':' || IsFixedCur, ',' order by CurCode) from Mf_Cur"_s).toString();
    }
    static void focus(QWidget* w, QEvent::Type type)
    {
        // A synthetic focus event is sent straight to the widget. processEvents then lets any
        // queued reaction run before the test reads the box.
        QFocusEvent ev(type, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w, &ev);
        QCoreApplication::processEvents();
    }
};

// Compared ignoring case against the dataset's field names.
const QStringList kDocInfoColumns = {u"Sid"_s,   u"docNum"_s, u"docStatus"_s, u"docHis"_s,  u"CrBy"_s,      u"CrDate"_s,
                                     u"ChkBy"_s, u"ChkDate"_s, u"AppBy"_s,    u"AppDate"_s, u"ExpiryDate"_s};

} // namespace

TEST_F(CoinfoETest, OpensOnTheSettingsRowWithItsPagesAndCardMachines)
{
    open([&](TEditBaseForm& e) {
        EXPECT_EQ(e.Tag(), kCoinfo);
        // The window opens on the single settings row, the one whose Sid the session's settings
        // hold.
        EXPECT_EQ(e.BaseDocSid, session->settings.CoSid);
        EXPECT_EQ(e.windowTitle(), u"公司信息...检视"_s);
        auto* tabs = qobject_cast<QTabWidget*>(e.EditBaseDataPanel);
        ASSERT_TRUE(tabs);
        QStringList pages;
        for (int i = 0; i < tabs->count(); ++i)
            pages << tabs->tabText(i);
        EXPECT_EQ(pages, (QStringList{pageCompany(), pageMaterials(), pageControl(), pageAttendance()}));
        // Every column of the row has its control, except the document information the base shows.
        for (int i = 0; i < e.EditBaseDataSet.fieldCount(); ++i) {
            const Field& f = e.EditBaseDataSet.fieldAt(i);
            // Only data fields are checked, so fields of other kinds may have no control.
            if (f.kind == FieldKind::Data && !kDocInfoColumns.contains(f.name, Qt::CaseInsensitive)) {
                EXPECT_TRUE(e.control(f.name)) << f.name.toStdString();
            }
        }
        struct Where {
            QString field, page, label;
        } places[] = {
            {u"CoCode"_s, pageCompany(), u"公司代码："_s},
            {u"Version"_s, pageCompany(), u"服务器上版本信息："_s},
            {u"FixedCur"_s, pageMaterials(), u"本位币："_s},
            {u"MaxBomLevel"_s, pageMaterials(), u"BOM最大层次数："_s},
            {u"AllowExpireInvDoc"_s, pageMaterials(), QString()},
            {u"Notice"_s, pageControl(), u"登录短信息："_s},
            {u"sysMaxMsgStrListCount"_s, pageControl(), u"提示信息(每次)的最多行数："_s},
            {u"SameUserLogMaxCount"_s, pageControl(), u"同一用户同时登录的最大次数："_s},
            {u"sysRptWarningPageCount"_s, pageControl(), u"报表打印警告页数："_s},
            {u"KqTxtFormat"_s, pageAttendance(), QString()},
        };
        for (const auto& p : places) {
            // onPage checks ancestry, so a control nested inside frames on the page still counts.
            EXPECT_TRUE(onPage(e, p.page, e.control(p.field))) << p.field.toStdString();
            // An empty label in the table means the field has no separate label to check, as for
            // the check box and the format field.
            if (!p.label.isEmpty()) {
                EXPECT_EQ(e.binder()->label(p.field)->text(), p.label);
            }
        }
        EXPECT_EQ(qobject_cast<QCheckBox*>(e.control(u"OldVersionEnable"_s))->text(), u"允许旧版本软件登录"_s);
        EXPECT_EQ(qobject_cast<QCheckBox*>(e.control(u"AutoUpdate"_s))->text(), u"允许自动升级"_s);
        EXPECT_EQ(box(e, u"CoCode"_s)->text(), u"CO"_s);
        EXPECT_EQ(qobject_cast<QComboBox*>(e.control(u"FixedCur"_s))->currentText(), u"RMB-)人民币"_s);
        // The choices the settings name.
        struct Choices {
            QString field;
            QStringList texts;
        } choices[] = {{u"logPermission"_s, {u"全部用户"_s, u"仅管理员组"_s}},
                       {u"UpdateType"_s, {u"下载升级文件"_s, u"执行升级脚本"_s}},
                       {u"MfRepCheckRate"_s, {u"名称规格相同视为物料重复"_s, u"名称规格型号相同视为物料重复"_s}}};
        for (const auto& c : choices)
            for (int i = 0; i < c.texts.size(); ++i)
                EXPECT_EQ(radio(e, c.field, i)->text(), c.texts[i]);
        // The seeded row holds logPermission 0, so the first choice starts checked.
        EXPECT_TRUE(radio(e, u"logPermission"_s, 0)->isChecked());
        // The database's version is shown, never edited.
        e.EditModify->click();
        ASSERT_TRUE(e.IsEditing);
        // Version stays read-only even after Modify, while an ordinary box such as CoCode becomes
        // editable.
        EXPECT_TRUE(box(e, u"Version"_s)->isReadOnly());
        EXPECT_FALSE(box(e, u"CoCode"_s)->isReadOnly());
        // The card machines are the item rows, on the attendance page.
        EXPECT_TRUE(onPage(e, pageAttendance(), e.BaseEditItemGrid));
        EXPECT_EQ(e.BaseEditItemPage->tabText(0), u"考勤机"_s);
        QStringList titles;
        for (const auto& c : e.BaseEditItemGrid->columns())
            titles << c.title;
        EXPECT_EQ(titles, (QStringList{u"考勤机号码"_s, u"用途"_s, u"类型"_s, u"停用"_s, u"备注"_s}));
        // Only the machine inserted in SetUp.
        EXPECT_EQ(e.BaseEditItemDataSet.recordCount(), 1);
        EXPECT_EQ(e.BaseEditItemDataSet[u"MachNo"_s].asString(), u"01"_s);
        // Nothing on a page lies over anything else, and every label shows its whole text.
        for (const QString& page : {pageCompany(), pageMaterials(), pageControl(), pageAttendance()}) {
            QWidget* p = e.headerPage(page);
            QList<QWidget*> shown;
            // isHidden is used rather than isVisible, because children of a tab that is not
            // current are not visible but are not hidden themselves. Only direct children of the
            // page are compared.
            for (QObject* o : p->children())
                if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden())
                    shown << w;
            for (int i = 0; i < shown.size(); ++i) {
                if (auto* l = qobject_cast<QLabel*>(shown[i])) {
                    // A label narrower than its size hint would cut off its text.
                    EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
                }
                EXPECT_GE(shown[i]->x(), 0) << shown[i]->objectName().toStdString();
                // No shown widget may reach past the page's minimum width, so nothing is clipped
                // at the smallest size.
                EXPECT_LE(shown[i]->geometry().right(), p->minimumWidth()) << shown[i]->objectName().toStdString();
                // Each pair is compared once, since j starts after i.
                for (int j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                        << page.toStdString() << ": " << shown[i]->objectName().toStdString() << " / " << shown[j]->objectName().toStdString();
            }
        }
        e.reject();
    });
}

TEST_F(CoinfoETest, AChangeSavedShowsAfterReopening)
{
    open([&](TEditBaseForm& e) {
        // Once Modify is clicked the title ends in 修改 instead of 检视.
        e.EditModify->click();
        ASSERT_TRUE(e.IsEditing);
        EXPECT_EQ(e.windowTitle(), u"公司信息...修改"_s);
        type(e, u"CDesc"_s, u"科万精密"_s);
        type(e, u"Notice"_s, u"欢迎"_s);
        type(e, u"qryInterval"_s, u"800"_s);
        qobject_cast<QCheckBox*>(e.control(u"AutoUpdate"_s))->click();
        radio(e, u"logPermission"_s, 1)->click();
        // A second card machine.
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"MachNo"_s] = u"02"_s;
        e.BaseEditItemDataSet[u"FType"_s] = 2;
        e.BaseEditItemDataSet[u"MachModel"_s] = 2;
        e.BaseEditItemDataSet.post();
        // Cleared so lastText can only be the prompt the save raises.
        prompter.clear();
        e.EditSave->click();
        EXPECT_FALSE(e.IsEditing);
        EXPECT_TRUE(e.SavedOk);
        EXPECT_EQ(prompter.lastText(), u"请注意,重新启动后新的系统设置才会生效..."_s);
        e.reject();
    });
    EXPECT_EQ(stored(u"CDesc"_s), u"科万精密"_s);
    EXPECT_EQ(stored(u"logPermission"_s), u"1"_s);
    EXPECT_EQ(stored(u"CrBy"_s), u"sys"_s);
    // Both machines are stored with Disable false, although it was never set on the new row.
    EXPECT_EQ(scalar(u"select string_agg(MachNo || ':' || Sn || ':' || Disable, ',' order by Sn) from Kq_Mach"_s).toString(),
              u"01:1:false,02:2:false"_s);
    // No document lock remains after the window is closed.
    EXPECT_EQ(scalar(u"select count(*) from Sys_docLocks"_s).toInt(), 0);
    open([&](TEditBaseForm& e) {
        EXPECT_EQ(box(e, u"CDesc"_s)->text(), u"科万精密"_s);
        EXPECT_EQ(box(e, u"Notice"_s)->text(), u"欢迎"_s);
        EXPECT_EQ(box(e, u"qryInterval"_s)->text(), u"800"_s);
        EXPECT_TRUE(qobject_cast<QCheckBox*>(e.control(u"AutoUpdate"_s))->isChecked());
        EXPECT_TRUE(radio(e, u"logPermission"_s, 1)->isChecked());
        EXPECT_EQ(e.BaseEditItemDataSet.recordCount(), 2);
        e.reject();
    });
}

TEST_F(CoinfoETest, AFailingSaveCheckSelectsItsPage)
{
    struct Case {
        QString field, entry, message, page;
    } cases[] = {
        {u"CoCode"_s, u" "_s, u"公司代码和名称必须填写.."_s, pageCompany()},
        {u"SSLevel"_s, u"1.5"_s, u"安全库存量报警水平必须在0%~100%之间"_s, pageMaterials()},
        {u"MfCodeSeparator"_s, u"."_s, u"物料编码分隔符只可以是符号'-'或者留空"_s, pageMaterials()},
        {u"qryInterval"_s, u"299"_s, u"数据查询间隔时间必须在300~5000之间"_s, pageControl()},
        {u"sysMaxMsgStrListCount"_s, u""_s, u"提示信息(每次)的最多行数必须输入"_s, pageControl()},
        {u"KqTxtFormat"_s, u"JJCCCCYYYYMMDDHHFF"_s, u"数据格式设置错误,需要2位秒钟字符SS.."_s, pageAttendance()},
    };
    // CrDate is kept so the end of the test can prove that the successful save rewrote it.
    const QString before = stored(u"CrDate"_s);
    open([&](TEditBaseForm& e) {
        e.EditModify->click();
        for (const auto& c : cases) {
            // Each field's old value is restored after its case, so every case fails only on its
            // own check and the final save passes.
            const QVariant kept = e.EditBaseDataSet.value(c.field);
            // Start from a page other than the one the check names.
            e.selectHeaderPage(c.page == pageCompany() ? pageAttendance() : pageCompany());
            type(e, c.field, c.entry);
            prompter.clear();
            e.EditSave->click();
            EXPECT_EQ(prompter.lastText(), c.message) << c.field.toStdString();
            EXPECT_EQ(currentPage(e), c.page) << c.field.toStdString();
            EXPECT_TRUE(e.IsEditing);
            EXPECT_FALSE(e.SavedOk);
            e.EditBaseDataSet.setValue(c.field, kept);
        }
        // Put right, the same window saves.
        e.EditSave->click();
        EXPECT_TRUE(e.SavedOk);
        e.reject();
    });
    // Only the successful save at the end changes CrDate; the refused ones before it leave it as
    // it was.
    EXPECT_NE(stored(u"CrDate"_s), before);
}

TEST_F(CoinfoETest, TheUpdateTypeSwitchesTheUpdateField)
{
    open([&](TEditBaseForm& e) {
        // Builds one entry per widget, empty when hidden. The path set shows the path box and its
        // check button; the script set shows the script box and its label.
        auto shown = [&] {
            return QStringList{e.control(u"UpdatePath"_s)->isHidden() ? QString() : u"UpdatePath"_s,
                               e.control(u"UpdateBat"_s)->isHidden() ? QString() : u"UpdateBat"_s,
                               e.binder()->label(u"UpdateBat"_s)->isHidden() ? QString() : u"label"_s,
                               e.findChild<QPushButton*>(u"btnCheckUpdatePath"_s)->isHidden() ? QString() : u"路径检查"_s};
        };
        const QStringList path{u"UpdatePath"_s, QString(), QString(), u"路径检查"_s};
        const QStringList script{QString(), u"UpdateBat"_s, u"label"_s, QString()};
        EXPECT_EQ(shown(), path);
        // Read-only while viewing: a click changes nothing.
        radio(e, u"UpdateType"_s, 1)->click();
        EXPECT_EQ(shown(), path);
        e.EditModify->click();
        radio(e, u"UpdateType"_s, 1)->click();
        EXPECT_EQ(shown(), script);
        radio(e, u"UpdateType"_s, 0)->click();
        EXPECT_EQ(shown(), path);
        // The path check looks at what the box shows.
        prompter.clear();
        // The path box is empty here, so the check refuses with a prompt instead of looking
        // anything up.
        e.findChild<QPushButton*>(u"btnCheckUpdatePath"_s)->click();
        EXPECT_EQ(prompter.lastText(), u"未输入升级路径..."_s);
        radio(e, u"UpdateType"_s, 1)->click();
        e.EditSave->click();
        EXPECT_TRUE(e.SavedOk);
        // After the save, the fields still follow the saved type.
        EXPECT_EQ(shown(), script);
        e.reject();
    });
    EXPECT_EQ(stored(u"UpdateType"_s), u"1"_s);
    // Opened again, the stored type decides.
    open([&](TEditBaseForm& e) {
        EXPECT_TRUE(e.control(u"UpdatePath"_s)->isHidden());
        EXPECT_FALSE(e.control(u"UpdateBat"_s)->isHidden());
        e.reject();
    });
}

TEST_F(CoinfoETest, RatesShowAsPercentagesOutsideTheirBox)
{
    // A rate above 1 shows above 100%: 1.255 is displayed as 125.50%.
    db.exec(u"update sys_Coinfo set MinProfitMargin = 1.255"_s);
    open([&](TEditBaseForm& e) {
        QLineEdit* level = box(e, u"SSLevel"_s);
        EXPECT_EQ(level->text(), u"20.00%"_s);
        EXPECT_EQ(box(e, u"MinProfitMargin"_s)->text(), u"125.50%"_s);
        e.EditModify->click();
        // In the box the value itself is edited.
        focus(level, QEvent::FocusIn);
        // On focus the box shows the stored fraction, here 0.2 rather than 20.00%.
        EXPECT_EQ(level->text(), u"0.2"_s);
        level->setText(u"0.355"_s);
        // The value is committed by editingFinished, before focus leaves the box.
        Q_EMIT level->editingFinished();
        focus(level, QEvent::FocusOut);
        // 0.355 is shown as 35.50%, two decimals of the value times 100.
        EXPECT_EQ(level->text(), u"35.50%"_s);
        EXPECT_DOUBLE_EQ(e.EditBaseDataSet[u"SSLevel"_s].asFloat(), 0.355);
        // Focus that comes and goes without typing changes nothing.
        focus(level, QEvent::FocusIn);
        focus(level, QEvent::FocusOut);
        // Another focus round trip without typing must not re-parse the percentage text back into
        // the value.
        EXPECT_EQ(level->text(), u"35.50%"_s);
        e.EditSave->click();
        EXPECT_TRUE(e.SavedOk);
        EXPECT_EQ(level->text(), u"35.50%"_s);
        e.reject();
    });
    EXPECT_EQ(stored(u"SSLevel"_s), u"0.355000"_s);
}

TEST_F(CoinfoETest, ACardMachineRowIsCheckedBeforeItIsPosted)
{
    open([&](TEditBaseForm& e) {
        e.EditModify->click();
        // Starts on the company page so the check can be seen switching to the attendance page,
        // where the machine grid lives.
        e.selectHeaderPage(pageCompany());
        e.BaseEditItemDataSet.append();
        EXPECT_FALSE(e.BaseEditItemDataSet[u"Disable"_s].asBool());
        // A new machine row starts with Disable false, not null.
        EXPECT_FALSE(e.BaseEditItemDataSet[u"Disable"_s].isNull());
        // Sn follows the seeded machine's 1.
        EXPECT_EQ(e.BaseEditItemDataSet[u"Sn"_s].asInt(), 2);
        e.BaseEditItemDataSet[u"MachNo"_s] = u"02"_s;
        // The post is run as a user command. The row lacks FType, so the check's message reaches
        // the prompter and the row stays being edited.
        runCommand(*session, [&] { e.BaseEditItemDataSet.post(); });
        EXPECT_EQ(prompter.lastText(), u"请输入考勤机用途.."_s);
        EXPECT_EQ(currentPage(e), pageAttendance());
        EXPECT_TRUE(e.BaseEditItemDataSet.editing());
        e.BaseEditItemDataSet[u"FType"_s] = 1;
        e.BaseEditItemDataSet[u"MachModel"_s] = 2;
        // With purpose and model set, the same row posts.
        e.BaseEditItemDataSet.post();
        EXPECT_FALSE(e.BaseEditItemDataSet.editing());
        e.EditSave->click();
        EXPECT_TRUE(e.SavedOk);
        e.reject();
    });
    EXPECT_EQ(scalar(u"select count(*) from Kq_Mach where MachNo = '02' and MachModel = 2"_s).toInt(), 1);
}

TEST_F(CoinfoETest, TheHomeCurrencyChangesWithTheSave)
{
    open([&](TEditBaseForm& e) {
        // The labour cost is per hour of the home currency.
        auto* unit = e.findChild<QLabel*>(u"lblDefPayRateUnit"_s);
        // The unit label is built from the home currency's name.
        EXPECT_EQ(unit->text(), u"人民币/小时"_s);
        e.EditModify->click();
        choose(e, u"FixedCur"_s, u"USD-)美元"_s);
        // The label follows the choice at once, before any save.
        EXPECT_EQ(unit->text(), u"美元/小时"_s);
        e.EditSave->click();
        EXPECT_TRUE(e.SavedOk);
        e.reject();
    });
    EXPECT_EQ(stored(u"FixedCur"_s), u"USD"_s);
    // Every rate is divided by the new home currency's. HKD 0.9 / 7 ≈ 0.1286, RMB 1 / 7 ≈ 0.1429,
    // and USD becomes 1 and fixed. XXX stays 0.
    EXPECT_EQ(currencies(), u"HKD:0.128600:false,RMB:0.142900:false,USD:1.000000:true,XXX:0.000000:false"_s);
}

TEST_F(CoinfoETest, ASaveRefusedInsideItsTransactionWritesNothing)
{
    // Snapshots taken before the window opens, to prove that the refused save left them untouched.
    const QString rates = currencies();
    const QString crDate = stored(u"CrDate"_s);
    open([&](TEditBaseForm& e) {
        e.EditModify->click();
        type(e, u"CDesc"_s, u"改了名称"_s);
        e.BaseEditItemDataSet.append();
        e.BaseEditItemDataSet[u"MachNo"_s] = u"09"_s;
        e.BaseEditItemDataSet[u"FType"_s] = 1;
        e.BaseEditItemDataSet[u"MachModel"_s] = 1;
        e.BaseEditItemDataSet.post();
        // A home currency without a rate: refused after the row and the machines were written.
        choose(e, u"FixedCur"_s, u"XXX-)无汇率"_s);
        prompter.clear();
        e.EditSave->click();
        EXPECT_EQ(prompter.lastText(), u"本位币XXX的汇率为零，无法据此换算其他货币的汇率，请先在货币资料中输入它的汇率.."_s);
        EXPECT_FALSE(e.SavedOk);
        EXPECT_TRUE(e.IsEditing);
        // The refusal rolls back everything: no open transaction, and the name, currency, CrDate,
        // machines and rates are all as they were.
        EXPECT_FALSE(session->db.inTransaction());
        EXPECT_EQ(stored(u"CDesc"_s), u"我的公司"_s);
        EXPECT_EQ(stored(u"FixedCur"_s), u"RMB"_s);
        EXPECT_EQ(stored(u"CrDate"_s), crDate);
        EXPECT_EQ(scalar(u"select count(*) from Kq_Mach"_s).toInt(), 1);
        EXPECT_EQ(currencies(), rates);
        // Another choice in the same window reaches the row, and the save goes through.
        choose(e, u"FixedCur"_s, u"HKD-)港币"_s);
        e.EditSave->click();
        EXPECT_TRUE(e.SavedOk);
        e.reject();
    });
    EXPECT_EQ(stored(u"CDesc"_s), u"改了名称"_s);
    EXPECT_EQ(stored(u"FixedCur"_s), u"HKD"_s);
    EXPECT_EQ(scalar(u"select count(*) from Kq_Mach"_s).toInt(), 2);
    EXPECT_EQ(currencies(), u"HKD:1.000000:true,RMB:1.111100:false,USD:7.777800:false,XXX:0.000000:false"_s);
}

TEST_F(CoinfoETest, CancelRestoresWhatWasLoaded)
{
    open([&](TEditBaseForm& e) {
        e.EditModify->click();
        type(e, u"CDesc"_s, u"不要了"_s);
        radio(e, u"UpdateType"_s, 1)->click();
        // Answering No to the cancel question keeps editing, with the changes still in place.
        prompter.answer(Answer::No);
        e.EditCancel->click();
        EXPECT_TRUE(e.IsEditing);
        // Yes drops the changes and reloads both the name and the update type.
        prompter.answer(Answer::Yes);
        e.EditCancel->click();
        EXPECT_TRUE(prompter.saw(u"确实要放弃当前修改,恢复原有数据吗？"_s));
        EXPECT_FALSE(e.IsEditing);
        EXPECT_EQ(box(e, u"CDesc"_s)->text(), u"我的公司"_s);
        EXPECT_FALSE(e.control(u"UpdatePath"_s)->isHidden()); // the update field follows back
        e.reject();
    });
    EXPECT_EQ(stored(u"CDesc"_s), u"我的公司"_s);
}

TEST_F(CoinfoETest, ClosingWhileEditingAsksToSave)
{
    // Cancel keeps the window open; No closes it without saving.
    open([&](TEditBaseForm& e) {
        e.EditModify->click();
        type(e, u"CDesc"_s, u"关闭前改的"_s);
        // Cancel to the close question keeps the window open and still editing.
        prompter.answer(Answer::Cancel);
        e.reject();
        EXPECT_TRUE(prompter.saw(u"文件编辑中,需要保存吗？"_s));
        EXPECT_TRUE(e.IsEditing);
        prompter.answer(Answer::No);
        // No closes the window and stores nothing.
        e.reject();
        EXPECT_FALSE(e.IsEditing);
    });
    EXPECT_EQ(stored(u"CDesc"_s), u"我的公司"_s);
    // Yes saves with the save's checks: a refused save keeps the window open.
    open([&](TEditBaseForm& e) {
        e.EditModify->click();
        type(e, u"CDesc"_s, u"关闭前改的"_s);
        // 10 is outside the allowed 20 to 200, so answering Yes on close runs the save's checks
        // and is refused.
        type(e, u"MaxDocMemoLen"_s, u"10"_s);
        prompter.answer(Answer::Yes);
        e.reject();
        EXPECT_EQ(prompter.lastText(), u"文件评述最大长度必须在20~200之间"_s);
        EXPECT_TRUE(e.IsEditing);
        type(e, u"MaxDocMemoLen"_s, u"100"_s);
        // With a valid length, Yes saves and closes.
        prompter.answer(Answer::Yes);
        e.reject();
        EXPECT_FALSE(e.IsEditing);
        EXPECT_TRUE(e.SavedOk);
    });
    EXPECT_EQ(stored(u"CDesc"_s), u"关闭前改的"_s);
    EXPECT_EQ(stored(u"MaxDocMemoLen"_s), u"100"_s);
    // Closing after the save leaves no document lock behind.
    EXPECT_EQ(scalar(u"select count(*) from Sys_docLocks"_s).toInt(), 0);
}
