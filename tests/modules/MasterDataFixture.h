#pragma once
// What the tests of the master tables share: a module's list window opened as the
// navigation tree opens it, its edit window driven through the list, typing into boxes, saving
// and deleting with the user's answers.
#include "core/Errors.h"
#include "forms/DBGrid.h"
#include "forms/FieldControls.h"
#include "forms/ModuleKit.h"
#include "security/Rights.h"
#include "support/TestDb.h"

#include <QtGui/QAction>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <memory>

namespace kvtest {

class MasterDataTest : public SessionTest {
protected:
    void TearDown() override
    {
        if (list)
            list->close();
        SessionTest::TearDown();
    }
    void openList(int code)
    {
        kv::runCommand(*session, [&] { list = kv::loadModuleForm(*session, code, false); });
        ASSERT_TRUE(list) << prompter.lastText().toStdString();
    }
    void locate(const QString& field, const QString& value)
    {
        ASSERT_TRUE(list->BaseFormDataSet.locate(field, value)) << value.toStdString();
    }
    // Opens the edit window on the listed row whose `field` is `value` (empty: a new record);
    // `drive` works the open window.  False when no window opened.
    bool openEdit(const QString& field, const QString& value, const std::function<void(kv::TEditBaseForm&)>& drive)
    {
        bool ran = false;
        prompter.answerModal([&](QObject* o) {
            ran = true;
            drive(*static_cast<kv::TEditBaseForm*>(o));
            return int(QDialog::Accepted);
        });
        if (value.isEmpty()) {
            list->BaseFormPM_New->trigger();
        } else {
            if (!list->BaseFormDataSet.locate(field, value)) {
                ADD_FAILURE() << "no listed row " << value.toStdString();
                return false;
            }
            list->BaseFormPM_Open->trigger();
        }
        return ran;
    }
    // What the user does in a box: types the text and leaves it.
    static void type(kv::TEditBaseForm& e, const QString& field, const QString& text)
    {
        auto* b = qobject_cast<QLineEdit*>(e.control(field));
        ASSERT_TRUE(b) << field.toStdString();
        b->setText(text);
        Q_EMIT b->editingFinished();
    }
    // Picks the item of a drop-down whose code is `code`.
    static void choose(kv::TEditBaseForm& e, const QString& field, const QString& code)
    {
        auto* c = qobject_cast<QComboBox*>(e.control(field));
        ASSERT_TRUE(c) << field.toStdString();
        int found = -1;
        for (int i = 0; i < c->count(); ++i)
            if (c->itemText(i).section(QStringLiteral("-)"), 0, 0) == code)
                found = i;
        ASSERT_GE(found, 0) << code.toStdString();
        c->setCurrentIndex(found);
        Q_EMIT c->activated(found);
    }
    static void tick(kv::TEditBaseForm& e, const QString& field, bool on)
    {
        auto* c = qobject_cast<QCheckBox*>(e.control(field));
        ASSERT_TRUE(c) << field.toStdString();
        c->click();
        if (c->isChecked() != on)
            c->click();
    }
    static bool readOnly(kv::TEditBaseForm& e, const QString& field)
    {
        auto* b = qobject_cast<QLineEdit*>(e.control(field));
        return b && b->isReadOnly();
    }
    // Saves; the message of a refusal (empty when saved).
    QString save(kv::TEditBaseForm& e)
    {
        prompter.clear();
        e.EditSave->click();
        return e.IsEditing ? prompter.lastText() : QString();
    }
    // The checks of a goods setting's currency and numbers, in their order: with the currency
    // USD and the numbers of the columns `stem`PlanDay, `stem`Prc and `stem`Moq at 0, no
    // currency, then each number below zero, is refused with its message (the lead time's is
    // `planDayMessage`).
    void expectGoodsSettingChecks(kv::TEditBaseForm& e, const QString& stem, const QString& planDayMessage)
    {
        struct Case {
            QString field;
            QVariant value;
            QString message;
        };
        const Case cases[] = {
            {QStringLiteral("Cur"), QVariant(), QStringLiteral("请选择币种..")},
            {stem + QStringLiteral("PlanDay"), -1, planDayMessage},
            {stem + QStringLiteral("Prc"), -0.5, QStringLiteral("单价不可小于零..")},
            {stem + QStringLiteral("Moq"), -1, QStringLiteral("MOQ不可小于零..")},
        };
        for (const Case& c : cases) {
            e.EditBaseDataSet[QStringLiteral("Cur")] = QStringLiteral("USD");
            for (const char* f : {"PlanDay", "Prc", "Moq"})
                e.EditBaseDataSet[stem + QLatin1String(f)] = 0;
            e.EditBaseDataSet[c.field] = c.value;
            EXPECT_EQ(save(e), c.message) << c.field.toStdString();
        }
    }
    // Runs the action `code` in the open edit window with the answers to the module's own
    // questions; the action's confirmation, and any question asked beyond them, get Yes.
    void act(kv::TEditBaseForm& e, int code, std::initializer_list<kv::Answer> moduleAnswers = {})
    {
        ASSERT_TRUE(e.DocActionDataSet.locate(QStringLiteral("ActCode"), code)) << code;
        e.EditBaseMemo->setPlainText(QStringLiteral("同意"));
        prompter.clear();
        for (kv::Answer a : moduleAnswers)
            prompter.answer(a);
        prompter.defaultAnswer = kv::Answer::Yes;
        kv::runCommand(*session, [&] { e.DocActionGridDblClick(); });
        prompter.defaultAnswer = kv::Answer::No;
    }
    // The trading day of the sales and purchasing tests: the server's clock at 2026-04-10 9:00,
    // the home currency RMB at rate 1 and US dollars at 7.
    void tradingDay()
    {
        db.exec(QStringLiteral("set korvane.fake_now = '2026-04-10 09:00:00'"));
        session->clock.invalidate();
        db.exec(QStringLiteral("update Mf_Cur set CDesc = '人民币', CurRate = 1, IsFixedCur = true where CurCode = 'RMB'"));
        db.exec(QStringLiteral("insert into Mf_Cur(CurCode, CDesc, CurRate, IsFixedCur) values ('USD', '美元', 7, false)"));
        session->settings.FixedCur = QStringLiteral("RMB");
    }
    // Every right on every location for the user sys, and the current inventory period from
    // `opening`.
    void locationsAndPeriod(const QDate& opening)
    {
        db.exec(QStringLiteral("insert into sys_AuthorizeLoc(UserCode, LocCode, Acs, Ins, Chg, Del, Prn, Chk, App) "
                               "select 'sys', LocCode, true, true, true, true, true, true, true from Mf_Loc"));
        kv::buildRightsFragments(*session);
        db.exec(QStringLiteral("insert into Inv_Session(Yr, Sn, CDesc, OpenDate, InvStatus) values (?, 1, '第1期', ?, 1)"),
                {opening.year(), opening});
        session->InvOpenDate = opening;
        session->InvSessionStatus = 1;
    }
    // An edit window of `code` on document `sid`, as its list opens it, for the client `s`.
    std::unique_ptr<kv::TEditBaseForm> window(kv::Session& s, int code, int sid)
    {
        std::unique_ptr<kv::TEditBaseForm> w(kv::WindowRegistry::instance().editFactory(code)(s, code));
        w->BaseDocSid = sid;
        kv::runCommand(s, [&] { w->FormShow(); });
        return w;
    }
    // Runs the status action `act` with the user's answers in order (the action's own
    // confirmation among them); the texts shown.
    QStringList action(kv::TEditBaseForm& w, int act, std::initializer_list<kv::Answer> answers)
    {
        EXPECT_TRUE(w.DocActionDataSet.locate(QStringLiteral("ActCode"), act)) << act;
        w.EditBaseMemo->setPlainText(QStringLiteral("同意"));
        prompter.clear();
        for (kv::Answer a : answers)
            prompter.answer(a);
        kv::runCommand(w.session(), [&] { w.DocActionGridDblClick(); });
        return prompter.texts();
    }
    int status(const QString& table, int sid)
    {
        return scalar(QStringLiteral("select docStatus from ") + table + QStringLiteral(" where Sid = ?"), {sid}).toInt();
    }
    // Posts the current item row; the refusal's text (empty when posted).
    QString post(kv::TEditBaseForm& e)
    {
        prompter.clear();
        kv::runCommand(*session, [&] { e.BaseEditItemDataSet.post(); });
        return e.BaseEditItemDataSet.editing() ? prompter.lastText() : QString();
    }
    // Deletes the listed row whose `field` is `value`, confirming; the last message.
    QString deleteRow(const QString& field, const QString& value)
    {
        list->refreshKeepPos();
        if (!list->BaseFormDataSet.locate(field, value)) {
            ADD_FAILURE() << "no listed row " << value.toStdString();
            return {};
        }
        prompter.clear();
        prompter.answer(kv::Answer::Yes);
        list->BaseFormPM_Del->trigger();
        return prompter.lastText();
    }
    int count(const QString& table, const QString& where = QStringLiteral("true"), const QVariantList& params = {})
    {
        return scalar(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where ") + where, params).toInt();
    }
    QStringList listed(const QString& field)
    {
        QStringList out;
        kv::DataSet& rows = list->BaseFormDataSet;
        const int at = rows.row();
        for (rows.first(); !rows.eof(); rows.next())
            out << rows.value(field).toString();
        if (at >= 0 && at < rows.recordCount())
            rows.moveTo(at);
        return out;
    }
    QStringList columnTitles()
    {
        QStringList out;
        for (const auto& c : list->BaseFormGrid->columns())
            if (c.visible)
                out << c.title;
        return out;
    }

    kv::TqryBaseForm* list = nullptr;
};

} // namespace kvtest
