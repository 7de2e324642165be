#pragma once
// What the tests of the master tables share: a module's list window opened as the
// navigation tree opens it, its edit window driven through the list, typing into boxes, saving
// and deleting with the user's answers.
#include "core/Errors.h"
#include "framework/DBGrid.h"
#include "framework/FieldControls.h"
#include "framework/ModuleKit.h"
#include "support/TestDb.h"

#include <QtGui/QAction>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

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
