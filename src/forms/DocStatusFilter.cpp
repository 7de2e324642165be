/*
 * Lets the user choose which document statuses a list window shows. TfrmFormDocStatus reads the
 * status codes and names from sys_Msg into an in-memory data set, with a check column pre-ticked
 * from the current comma-separated codes. It shows them in an editable grid inside a modal dialog,
 * and on OK turns the ticked rows back into a code list and a name list. editDocStatusFilter
 * passes in the list window's current codes and, unless the dialog was cancelled, hands the result
 * to the list and reruns its query.
 */
#include "forms/DocStatusFilter.h"

#include "core/DataSet.h"
#include "core/Db.h"
#include "core/Services.h"
#include "core/Session.h"
#include "forms/DBGrid.h"
#include "forms/QryBaseForm.h"
#include "forms/Windows.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace kv {

bool TfrmFormDocStatus(Session& s, const QString& currentCodes, DocStatusChoice& choice)
{
    // Each code is trimmed, as are the codes read from the table below, so an entry like " 3" in
    // "1, 3" still matches.
    QStringList chosen;
    for (const QString& c : currentCodes.split(QLatin1Char(','), Qt::SkipEmptyParts))
        chosen << c.trimmed();
    DataSet statuses;
    statuses.addField(QStringLiteral("IsSelected"), 3).displayLabel = QStringLiteral("选择");
    statuses.addField(QStringLiteral("Code"), 1).readOnly = true;
    statuses.addField(QStringLiteral("msgText"), 0, 100).displayLabel = QStringLiteral("文件状态");
    statuses.createDataSet();
    Result r = s.db.run(QStringLiteral("select Code, msgText from sys_Msg where Class='docStatus' order by Code"));
    for (int i = 0; i < r.rows(); ++i)
        statuses.appendRecord({chosen.contains(r.text(i, 0).trimmed()), r.value(i, 0), r.text(i, 1)});
    statuses.fieldDef(QStringLiteral("msgText")).readOnly = true;
    statuses.first();

    QDialog d(windowHost() ? windowHost()->hostWidget() : nullptr);
    d.setObjectName(QStringLiteral("TfrmFormDocStatus"));
    d.setWindowTitle(QStringLiteral("文件状态过滤"));
    auto* layout = new QVBoxLayout(&d);
    auto* grid = new DBGrid(&d);
    grid->setObjectName(QStringLiteral("DocStatusGrid"));
    grid->setDataSet(&statuses);
    GridColumn pick, text;
    pick.field = QStringLiteral("IsSelected");
    pick.title = QStringLiteral("选择");
    pick.width = 40;
    text.field = QStringLiteral("msgText");
    text.title = QStringLiteral("文件状态");
    text.width = 160;
    text.readOnly = true;
    grid->setColumns({pick, text});
    grid->setReadOnly(false);
    layout->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    // Any pending grid edit is posted before the cursor moves so it is not lost. Each row is
    // posted before the next move, and the cursor ends back on the first row.
    auto setAll = [&statuses](int how) { // 1 all, 0 none, -1 invert
        statuses.post();
        for (int row = 0; row < statuses.recordCount(); ++row) {
            statuses.moveTo(row);
            const bool on = how < 0 ? !statuses[QStringLiteral("IsSelected")].asBool() : how > 0;
            statuses[QStringLiteral("IsSelected")] = on;
            statuses.post();
        }
        statuses.first();
    };
    struct Button {
        const char* name;
        const char* text;
        std::function<void()> fn;
    } list[] = {{"SelectAll", "全部选中", [&] { setAll(1); }},
                {"ClearAll", "全部清除", [&] { setAll(0); }},
                {"Invert", "反向选择", [&] { setAll(-1); }},
                {"Ok", "确定", [&] { d.accept(); }},
                {"Cancel", "取消", [&] { d.reject(); }}};
    for (const auto& b : list) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), &d);
        button->setObjectName(QLatin1String(b.name));
        // With auto-default off, Enter in the grid does not press a button, so it cannot close the
        // dialog.
        button->setAutoDefault(false);
        auto fn = b.fn;
        QObject::connect(button, &QPushButton::clicked, &d, [&s, fn] { runCommand(s, fn); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    d.resize(280, 340);
    if (s.prompter.execModal(&d) != QDialog::Accepted)
        return false;
    // An edit still open in the grid, such as a tick not yet posted, is posted first so that
    // rowValue reads it.
    if (statuses.editing())
        statuses.post();
    QStringList codes, texts;
    // The columns are 0 IsSelected, 1 Code and 2 msgText, in the order the fields were added.
    for (int row = 0; row < statuses.recordCount(); ++row)
        if (statuses.rowValue(row, 0).toBool()) {
            codes << statuses.rowValue(row, 1).toString();
            texts << statuses.rowValue(row, 2).toString();
        }
    // Every status is the same as no filter.
    if (codes.size() == statuses.recordCount())
        codes.clear(), texts.clear();
    // For example, ticking codes 1 and 3 out of five gives "1,3" and the two names joined by ';'.
    // Ticking all five leaves both strings empty.
    choice.codes = codes.join(QLatin1Char(','));
    choice.texts = texts.join(QLatin1Char(';'));
    return true;
}

void editDocStatusFilter(Session& s, TqryBaseForm& list)
{
    DocStatusChoice choice;
    // A cancelled dialog leaves the list's filter and its query as they were.
    if (!TfrmFormDocStatus(s, list.BaseDocStatusList, choice))
        return;
    list.setDocStatusFilter(choice.codes, choice.texts);
    // Reruns the list's query with the new filter.
    list.runConditions(true);
}

} // namespace kv
