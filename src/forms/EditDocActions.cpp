// The status actions of the edit window: the actions the current status offers, and running
// one — its refusals in their order, the confirmation, the lock, the availability checks, and
// one write of status, stamps and history.
#include "forms/EditBaseForm.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "engine/DocFields.h"
#include "engine/Locks.h"
#include "engine/Periods.h"
#include "forms/Windows.h"
#include "engine/Workflow.h"

#include <QtWidgets/QPlainTextEdit>

namespace kv {

void TEditBaseForm::loadActions()
{
    // Modules with a check step walk the full workflow; those without skip checking.
    const QString cls = module_.NoCheckNeed ? QStringLiteral("docActionX") : QStringLiteral("docAction");
    DocActionDataSet.open(s_.db,
                          QStringLiteral("Select A.*,B.* from (Select Code as StatusCode,msgText as statusText from sys_Msg where Class='docStatus') A "
                                         "left join (Select Code as ActCode,Code%10 as nextState,Code/10 as ActGroup,msgText,extCode from sys_Msg "
                                         "where Class=?) B on A.StatusCode=B.ActGroup order by B.ActCode"),
                          {cls});
    DocActionGrid->setDataSet(&DocActionDataSet);
    GridColumn action;
    action.field = QStringLiteral("msgText");
    action.title = QStringLiteral("操作");
    action.width = 180;
    DocActionGrid->setColumns({action});
    DocActionGrid->setReadOnly(true);
}

void TEditBaseForm::filterActions()
{
    if (!DocActionDataSet.active())
        return;
    const int status = headerValue(QStringLiteral("docStatus")).toInt();
    const bool reset = module_.canResetStatus;
    const int group = DocActionDataSet.findField(QStringLiteral("ActGroup"));
    const int code = DocActionDataSet.findField(QStringLiteral("ActCode"));
    // The actions that start from the current status; resetting an approved document only
    // where the module allows it.
    DocActionDataSet.setFilter([status, reset, group, code](const DataSet& ds, int phys) {
        const QVariant act = ds.physValue(phys, code);
        return !act.isNull() && ds.physValue(phys, group).toInt() == status && (reset || act.toInt() != 71);
    });
    DocActionDataSet.first();
}

int TEditBaseForm::ActionCode() const
{
    return DocActionDataSet.active() && !DocActionDataSet.isEmpty() ? DocActionDataSet.value(QStringLiteral("ActCode")).toInt() : 0;
}

void TEditBaseForm::DocActionGridDblClick()
{
    if (!DocActionDataSet.active() || DocActionDataSet.isEmpty())
        throw Abort{};
    if (!module_.MustApp())
        refuse(QStringLiteral("此类文件不需进行复核审批等操作"));
    if (IsEditing)
        refuse(QStringLiteral("请先保存文件.."));
    const int act = ActionCode();
    DocActionCheck(act);
    const QString name = DocActionDataSet.value(QStringLiteral("msgText")).toString().trimmed();
    const QString right = DocActionDataSet.value(QStringLiteral("extCode")).toString().trimmed();
    const int loadedStatus = EditBaseDataSet.originalValue(EditBaseDataSet.findField(QStringLiteral("docStatus"))).toInt();
    const int crDateField = EditBaseDataSet.findField(QStringLiteral("CrDate"));
    const QDateTime loadedCrDate = crDateField >= 0 ? EditBaseDataSet.originalValue(crDateField).toDateTime() : QDateTime();
    const QDate docDate = module_.DateFldName.isEmpty() ? QDate() : headerValue(module_.DateFldName).toDate();

    // The document's period, told before the question; checked again inside the transaction,
    // under the periods' lock, where it decides.
    checkDocumentPeriod(s_, module_, docDate, PeriodUse::Action, false, act, name);
    // Separation of duties, on the document as loaded (and once more on the stored row when
    // it is written).
    auto separate = [&](const QString& crBy, const QString& chkBy, const QString& appBy) {
        const QString me = s_.SysLogUserCode.trimmed();
        auto same = [&](const QString& who) { return who.trimmed().compare(me, Qt::CaseInsensitive) == 0; };
        if (act == 99)
            refuse(QStringLiteral("失效文件不可操作.."));
        if (act == 24 && s_.settings.ChkAndChgMustDiff && same(crBy))
            refuse(QStringLiteral("系统管理员不允许复核人和编辑人相同.."));
        if (act == 57 && s_.settings.ChkAndAppMustDiff && same(chkBy))
            refuse(QStringLiteral("系统管理员不允许审批人和复核人相同.."));
        if (act == 89 && s_.settings.AppAndIvdMustDiff && same(appBy))
            refuse(QStringLiteral("系统管理员不允许确认失效人和审批人相同.."));
    };
    separate(headerText(QStringLiteral("CrBy")), headerText(QStringLiteral("ChkBy")), headerText(QStringLiteral("AppBy")));
    // The right the action names, for the document's own location and department.
    CheckDocAuthority(s_, Tag(), BaseDocSid, right);
    const QString memo = comment();
    CheckDocMemo(s_, memo);
    const QString question = memo.isEmpty() ? QStringLiteral("你还没有填写任何评述，确实要") + name + QStringLiteral("该文件吗？")
                                            : QStringLiteral("确实要") + name + QStringLiteral("该文件吗？");
    if (s_.prompter.question(question) != Answer::Yes)
        throw Abort{};
    // The lock of the action's kind; it also refuses when another client changed the
    // document since it was loaded.
    CheckDocLock(s_, Tag(), BaseDocSid, right, true, false, false, loadedCrDate, loadedCrDate.isValid() ? loadedStatus : 0, module_.TblName);
    try {
        runActionFormulas(act);
        if (s_.db.inTransaction())
            RaiseSysError(s_, Tag(), QStringLiteral("此编辑窗口保存时已经启用事务模式，造成不能使用基类的储存事务"), 1);
        // The availability checks run in the transaction that writes the status: the locks
        // they take on a stock or a fund hold until the new status is committed, so another
        // action on the same stock waits and then counts this one.
        Transaction tx(s_.db);
        checkDocumentPeriod(s_, module_, docDate, PeriodUse::Action, true, act, name);
        const QString caption = windowTitle();
        DocActionContext context{s_, *this, module_, act, BaseDocSid, headerText(QStringLiteral("docNum")), docDate};
        for (const auto& check : availabilityChecks())
            check(context);
        DocActionInTransaction(context);
        setWindowTitle(caption);

        // One write: the row is read for update, so two actions on the same document at the
        // same moment cannot both pass.
        const QString table = sql::identifier(module_.TblName);
        Result row = s_.db.run(QStringLiteral("select docStatus, CrBy::text, ChkBy::text, AppBy::text, docHis from ") + table
                                   + QStringLiteral(" where Sid = ? for update"),
                               {BaseDocSid});
        if (row.rows() != 1)
            refuse(QStringLiteral("错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口.."));
        if (row.value(0, 0).toInt() != loadedStatus)
            refuse(QStringLiteral("错误，文件已经被其他用户修改了，请重新打开文件.."));
        separate(row.text(0, 1), row.text(0, 2), row.text(0, 3));
        QString set = QStringLiteral("docStatus = ?, docHis = ?");
        QVariantList params{actionTo(act), AddDocHistory(s_, memo, name, row.text(0, 4))};
        switch (act) {
        case 24: set += QStringLiteral(", ChkBy = ?, ChkDate = korvane_now()"); params << s_.SysLogUserCode; break;
        case 41:
        case 61: set += QStringLiteral(", ChkBy = null, ChkDate = null"); break;
        case 57: set += QStringLiteral(", AppBy = ?, AppDate = korvane_now()"); params << s_.SysLogUserCode; break;
        case 71: set += QStringLiteral(", ChkBy = null, ChkDate = null, AppBy = null, AppDate = null"); break;
        case 89: set += QStringLiteral(", ExpiryDate = korvane_now()"); break;
        default: break;
        }
        params << BaseDocSid;
        s_.db.exec(QStringLiteral("update ") + table + QStringLiteral(" set ") + set + QStringLiteral(" where Sid = ?"), params);
        DocActionAfterStatus(act);
        WriteEventLog(s_, Tag(), right, BaseDocSid,
                      QStringLiteral("文件(") + headerText(module_.DocFldName) + QStringLiteral(")被") + name, headerText(QStringLiteral("docNum")));
        tx.commit();
    } catch (...) {
        // A refused action leaves only the access lock the window holds anyway.
        try {
            retakeAccessLock();
        } catch (...) {
        }
        throw;
    }
    EditBaseMemo->clear();
    DocChanged = true;
    ListNeedsRefresh = true;
    loadDocument(false);
    afterHeaderPosted();
    runLayoutFormulas();
    retakeAccessLock();
    RefreshListAfterEdit(s_, Tag(), BaseDocSid, &ListNeedsRefresh, true);
}

} // namespace kv
