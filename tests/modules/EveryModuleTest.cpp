// Rules the window bases keep for every module, proven over the modules the program registers:
// a module added tomorrow is covered without this file changing.
//
// Prices and amounts: on the demo company, a clerk whose group has every right but the price
// right opens every registered list window, every edit window on a listed document (or a new
// one), and every view its list offers; no price or amount may show, be it by its column's
// field (the schema's price and amount columns) or by what its title or label says.
#include "MasterDataFixture.h"

#include "core/DataSetModel.h"
#include "core/Schema.h"
#include "engine/PriceFields.h"
#include "shell/Logon.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>

#include <set>

using namespace kv;

namespace {

// What a user reads as a price or an amount.  "价格日期" (the date of a price list), "价目表"
// (a price list's number) and a price's currency are none.
bool readsAsPrice(const QString& text)
{
    static const QRegularExpression re(u"单价|金额|成本|工价|运费|资费|退货价|上次价格|差额|利润|价格[：:]?$"_s);
    // The currency a price is in ("工序工价币种") is no price.
    return re.match(text.trimmed()).hasMatch() && !text.contains(u"币种"_s);
}

class EveryModuleTest : public kvtest::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(u"set korvane.fake_now = '2026-12-13 10:00:00'"_s);
        session->clock.invalidate();
        schema::loadDemo(db);
        // Every right on every module, location and department, but the price right.
        db.exec(u"insert into sys_UserGrp(GrpCode, CDesc) values ('Clerks', '文员组')"_s);
        db.exec(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('clerk', '文员', 'Clerks')"_s);
        db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful) "
                "select 'Clerks', ModCode, true, true, true, true, true, true, true, false, true, false from sys_ModList "
                "on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, "
                "Chk = true, Prc = false, Other = true, Ful = false"_s);
        db.exec(u"insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other) "
                "select 'clerk', LocCode, true, true, true, true, true, true, true, true, true from Mf_Loc on conflict do nothing"_s);
        db.exec(u"insert into sys_AuthorizeDept(UserCode, DeptCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other) "
                "select 'clerk', Code, true, true, true, true, true, true, true, true, true from zlDept on conflict do nothing"_s);
        session->SysLogUserCode = u"clerk"_s;
        session->SysLogGrpCode = u"Clerks"_s;
        session->IsAdminGroup = false;
        session->canCopyGridData = session->canExportReport = session->canSetGridFormat = true;
        buildRightsFragments(*session);
        buildLookupStatements(*session);
    }

    // Every price or amount a window shows, as "where: what".
    static QStringList pricesShown(QWidget* w, const QString& where)
    {
        QStringList out;
        const auto seen = [&](const QString& what) { out << where + u": "_s + what; };
        for (auto* g : w->findChildren<DBGrid*>())
            for (int i = 0; i < int(g->columns().size()); ++i) {
                const GridColumn& c = g->columns()[size_t(i)];
                if (!g->view()->isColumnHidden(i) && g->isVisibleTo(w) && (isPriceOrAmountField(c.field) || readsAsPrice(c.title)))
                    seen(g->objectName() + u"." + c.field + u" " + c.title);
            }
        for (auto* v : w->findChildren<QTableView*>()) {
            if (qobject_cast<DBGrid*>(v->parentWidget()) || !v->isVisibleTo(w) || !v->model())
                continue;
            auto* m = qobject_cast<DataSetModel*>(v->model());
            for (int c = 0; c < v->model()->columnCount(); ++c) {
                if (v->isColumnHidden(c))
                    continue;
                const QString title = v->model()->headerData(c, Qt::Horizontal).toString();
                const QString field = m && m->dataSet() && c < m->dataSet()->fieldCount() ? m->dataSet()->fieldAt(c).name : QString();
                if (isPriceOrAmountField(field) || readsAsPrice(title))
                    seen(v->objectName() + u"." + field + u" " + title);
            }
        }
        for (auto* l : w->findChildren<QLabel*>())
            if (l->isVisibleTo(w) && readsAsPrice(l->text()))
                seen(u"label " + l->text());
        for (auto* c : w->findChildren<QWidget*>())
            if (c->isVisibleTo(w) && !qobject_cast<QLabel*>(c) && !qobject_cast<QAbstractButton*>(c) && isPriceOrAmountField(c->objectName()))
                seen(u"control " + c->objectName());
        return out;
    }

    // The actions a module added to its list's popup (views, cost views …), not the base's.
    static std::vector<QAction*> moduleActions(TqryBaseForm& l)
    {
        const std::set<QAction*> base{l.BaseFormPM_New,    l.BaseFormPM_Open,   l.BaseFormPM_CopyData, l.BaseFormPM_CopyFile,
                                      l.BaseFormPM_Del,    l.BaseFormPM_Prn,    l.BaseFormPM_Export,   l.BaseFormPM_Import,
                                      l.BaseFormPM_Refresh};
        std::vector<QAction*> out;
        for (QAction* a : l.BaseFormPopupMenu->actions()) {
            if (a->isSeparator() || base.count(a) || a->menu())
                continue;
            out.push_back(a);
        }
        return out;
    }
};

} // namespace

TEST_F(EveryModuleTest, NoPriceOrAmountShowsWithoutThePriceRight)
{
    auto& reg = WindowRegistry::instance();
    QStringList shown;
    int lists = 0, edits = 0, views = 0;
    QString where;
    // Every window a command opens is shown as the user would see it, looked at and closed.
    prompter.defaultModal = [&](QObject* o) {
        if (auto* w = qobject_cast<QWidget*>(o)) {
            w->show();
            (qobject_cast<TEditBaseForm*>(o) ? edits : views)++;
            shown << pricesShown(w, where);
            w->hide();
        }
        return int(QDialog::Rejected);
    };
    for (int code : reg.builtInCodes()) {
        if (!reg.hasList(code))
            continue;
        const QString mod = QString::number(code);
        std::unique_ptr<TqryBaseForm> l(reg.listFactory(code)(*session, code));
        prompter.clear();
        l->show();
        if (!l->BaseFormGrid || !l->BaseFormDataSet.active())
            continue; // the module refuses this user (modules of the built-in administrator)
        ++lists;
        shown << pricesShown(l.get(), mod + u" list"_s);
        if (!l->BaseFormDataSet.isEmpty())
            l->BaseFormDataSet.first();
        // The views and the module's other commands on the first row.
        for (QAction* a : moduleActions(*l)) {
            where = mod + u" "_s + a->text();
            runCommand(*session, [&] { a->trigger(); });
        }
        // The edit window, on the first document or on a new one.
        if (reg.hasEdit(code)) {
            where = mod + u" edit"_s;
            runCommand(*session, [&] { (l->BaseFormDataSet.isEmpty() ? l->BaseFormPM_New : l->BaseFormPM_Open)->trigger(); });
        }
        l->close();
    }
    prompter.defaultModal = nullptr;
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u"\n"_s).toStdString();
    // The walk reached the windows it is about.
    EXPECT_GT(lists, 50);
    EXPECT_GT(edits, 30);
    EXPECT_GT(views, 5);
}

// A module kept to the built-in sys keeps that rule on every way in, not only in its list: a
// window of it reached otherwise (a shortcut, a workbench entry) prints nothing for anyone else.
TEST_F(EveryModuleTest, ModulesOfTheBuiltInAdministratorRefuseOthersOnEveryWayIn)
{
    auto& reg = WindowRegistry::instance();
    int checked = 0;
    for (int code : reg.builtInCodes()) {
        if (windowAuthorityLevel(code) != 2 || !reg.hasEdit(code))
            continue;
        const std::optional<ModuleRecord> m = readModule(*session, code);
        ASSERT_TRUE(m) << code;
        const QVariant sid = scalar(u"select min(Sid) from "_s + m->TblName);
        if (sid.isNull())
            continue;
        std::unique_ptr<TEditBaseForm> w(reg.editFactory(code)(*session, code));
        w->BaseDocSid = sid.toInt();
        runCommand(*session, [&] { w->FormShow(); });
        prompter.clear();
        runCommand(*session, [&] { w->DocumentPrint(); });
        EXPECT_EQ(prompter.lastText(), u"此操作仅内置管理员sys可用.."_s) << code;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}
