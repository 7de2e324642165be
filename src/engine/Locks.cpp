#include "engine/Locks.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "shell/MainLogic.h"
#include "core/Services.h"
#include "core/Session.h"

namespace kv {

namespace {

// Deletes the rows of `table` whose session is gone, and also this client's rows that match
// `ownCondition` (with its parameters) when one is given.
void sweep(Session& s, const char* table, const QString& ownCondition = {}, QVariantList ownParams = {})
{
    QString sql = QStringLiteral("delete from %1 A where not %2").arg(QLatin1String(table), Session::liveSessionSql());
    if (!ownCondition.isEmpty())
        sql += QStringLiteral(" or (A.Spid = ? and A.appStartTime = ?::timestamptz and ") + ownCondition + QLatin1Char(')');
    QVariantList params;
    if (!ownCondition.isEmpty())
        params = QVariantList{s.SessionSpid.toInt(), s.appStartTime} + ownParams;
    s.db.exec(sql, params);
}

QString lockStartText(const QVariant& v) { return v.toDateTime().toString(QStringLiteral("yyyyMMdd HH:mm:ss")); }

} // namespace

bool CheckDocLock(Session& s, int modCode, int docSid, const QString& kind, bool stop, bool silent, bool checkOnly,
                  const QDateTime& curDocDate, int curDocStatus, const QString& table)
{
    // 1. a date without a status is a caller's mistake (a status without a date is a document
    //    saved without a CrDate, compared as such)
    if (curDocStatus == 0 && curDocDate.isValid())
        RaiseSysError(s, modCode, QStringLiteral("错误的CheckDocLock调用,curDocStatus及curDocDate必须同时为零或非零"), 1);

    QString headerTable = table.trimmed();
    if (headerTable.isEmpty())
        headerTable = s.db.scalar(QStringLiteral("Select TblName from Sys_Modlist where ModCode=?"), {modCode}).toString().trimmed();

    // The check and the lock in one transaction; a refusal is told after it has ended, so
    // nobody reads it while the document's queue is held.
    const QString refused = [&]() -> QString {
        Transaction tx(s.db);
        // Requests for the same document queue here until the first one has taken its lock.
        s.db.run(QStringLiteral("select pg_advisory_xact_lock(?, ?)"), {modCode, docSid});

        // 2. the document still exists
        Result doc = s.db.run(QStringLiteral("Select Sid,docStatus,CrDate from ") + headerTable + QStringLiteral(" where Sid=?"), {docSid});
        if (doc.rows() != 1)
            return QStringLiteral("错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口..");

        // 3. and is as the caller loaded it
        const bool deleting = kind.compare(QLatin1String("del"), Qt::CaseInsensitive) == 0;
        if (kind.compare(QLatin1String("acs"), Qt::CaseInsensitive) != 0 && curDocStatus != 0) {
            const QDateTime stored = doc.isNull(0, 2) ? QDateTime() : doc.value(0, 2).toDateTime();
            if (doc.value(0, 1).toInt() != curDocStatus || stored != curDocDate)
                return deleting ? QStringLiteral("错误，文件已经被其他用户修改了，请刷新列表窗口..")
                                : QStringLiteral("错误，文件已经被其他用户修改了，请重新打开文件..");
        }

        // 4. dead sessions' locks go; a client taking a lock leaves the documents it had before
        //    (except when it modifies the one it views)
        if (!checkOnly && kind.compare(QLatin1String("chg"), Qt::CaseInsensitive) != 0)
            sweep(s, "Sys_docLocks", QStringLiteral("true"));
        else
            sweep(s, "Sys_docLocks");

        // 5. a lock of another session that blocks this kind of operation
        Result hit = s.db.run(
            QStringLiteral("Select A.UserCode::text,A.Host,A.LockStart,A.LockType,B.msgText as LockText,C.msgText as lockDisableText "
                           "from Sys_docLocks A join Sys_Msg B on A.LockType=B.Code and B.Class='docLockType' "
                           "join Sys_Msg C on C.Class='docLockDisable' and B.Code=(C.Code/10) and lower(C.extCode)=lower(?) "
                           "where A.ModCode=? and A.DocId=? and not (A.Spid=? and A.appStartTime=?::timestamptz) "
                           "order by A.LockStart limit 1"),
            {kind, modCode, docSid, s.SessionSpid.toInt(), s.appStartTime});
        if (hit.rows() > 0)
            return QStringLiteral("用户") + hit.text(0, 0) + QStringLiteral("正在电脑") + hit.text(0, 1) + QStringLiteral("上") + hit.text(0, 4)
                   + QStringLiteral("此文件，开始时间为") + lockStartText(hit.value(0, 2)) + QStringLiteral("，你的操作被中止..");

        // 6. take (or convert) this client's lock on the document
        if (!checkOnly) {
            s.db.exec(QStringLiteral("delete from Sys_docLocks where Spid=? and appStartTime=?::timestamptz and ModCode=? and DocId=?"),
                      {s.SessionSpid.toInt(), s.appStartTime, modCode, docSid});
            s.db.exec(QStringLiteral("insert into Sys_docLocks(Spid,appStartTime,ModCode,DocId,Host,LockStart,UserCode,LockType) "
                                     "select ?,?::timestamptz,?,?,?,korvane_now(),?,Code from Sys_Msg where Class='docLockType' and "
                                     "lower(extCode)=lower(?)"),
                      {s.SessionSpid.toInt(), s.appStartTime, modCode, docSid, s.PCName, s.SysLogUserCode, kind});
        }
        tx.commit();
        return {};
    }();
    if (!refused.isEmpty())
        return refusal(s, refused, silent, stop);
    return true;
}

void ReleaseDocLocks(Session& s, bool keepOwn)
{
    if (keepOwn)
        sweep(s, "Sys_docLocks");
    else
        sweep(s, "Sys_docLocks", QStringLiteral("true"));
}

void ReleaseModLock(Session& s, int modCode, const QString& extCode, int lockType, bool allOwn, bool keepOwn)
{
    if (keepOwn)
        sweep(s, "Sys_ModLocks");
    else if (allOwn)
        sweep(s, "Sys_ModLocks", QStringLiteral("true"));
    else if (extCode.isEmpty())
        sweep(s, "Sys_ModLocks", QStringLiteral("A.ModCode=? and A.LockType=?"), {modCode, lockType});
    else
        sweep(s, "Sys_ModLocks", QStringLiteral("A.ModCode=? and A.ExtCode=? and A.LockType=?"), {modCode, extCode, lockType});
}

bool CheckModLock(Session& s, int modCode, const QString& extCode, int lockType, bool stop, bool silent, bool checkOnly)
{
    if (modCode == 0 && lockType == 0)
        RaiseSysError(s, modCode, QStringLiteral("错误的CheckModLock调用,desModCode和desLockType不可同时为零"), 1);

    // As the document lock: the refusal is told once the transaction has ended.
    const QString refused = [&]() -> QString {
        Transaction tx(s.db);
        // Requests for one module and lock type queue here whatever their extra key: a request
        // without a key and one with a key conflict with each other, so they must not both check
        // before either has taken its lock.
        s.db.run(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"),
                 {QStringLiteral("modlock/%1/%2").arg(modCode).arg(lockType)});
        ReleaseModLock(s, modCode, extCode, lockType, false, checkOnly);

        // An empty extra key stands for the whole module and type: it meets a held lock on any
        // key, and a request for one key meets another client's lock on the whole.  Two different
        // keys leave each other alone.
        QString sql = QStringLiteral("Select A.UserCode::text,A.Host,A.LockStart,A.LockType,coalesce(B.msgText,C.CDesc) as LockText "
                                     "from Sys_ModLocks A left join Sys_Msg B on A.LockType=B.Code and B.Class='ModLockType' "
                                     "left join sys_ModList C on A.ModCode=C.ModCode where A.ModCode=? and A.LockType=?");
        QVariantList params{modCode, lockType};
        if (!extCode.isEmpty()) {
            sql += QStringLiteral(" and (A.ExtCode=? or (coalesce(A.ExtCode,'')='' and not (A.Spid=? and A.appStartTime=?::timestamptz)))");
            params << extCode << s.SessionSpid.toInt() << s.appStartTime;
        }
        Result hit = s.db.run(sql + QStringLiteral(" order by A.LockStart limit 1"), params);
        if (hit.rows() > 0)
            return QStringLiteral("系统繁忙，此刻用户") + hit.text(0, 0) + QStringLiteral("正在电脑") + hit.text(0, 1) + QStringLiteral("上进行")
                   + hit.text(0, 4) + QStringLiteral("\r\n") + QStringLiteral("你的操作被中止，请稍候再试");
        if (!checkOnly)
            s.db.exec(QStringLiteral("insert into Sys_ModLocks(Spid,ModCode,ExtCode,Host,lockStart,UserCode,LockType,appStartTime) "
                                     "values(?,?,?,?,korvane_now(),?,?,?::timestamptz)"),
                      {s.SessionSpid.toInt(), modCode, extCode, s.PCName, s.SysLogUserCode, lockType, s.appStartTime});
        tx.commit();
        return {};
    }();
    if (!refused.isEmpty())
        return refusal(s, refused, silent, stop);
    return true;
}

QString exclusiveUseRefusal(Session& s, int invSid, bool byInv, int faSid, bool byFa)
{
    sweepDeadSessions(s);
    QString sql = QStringLiteral("Select Sid from sys_onlineuser Where not (Spid=? and appStartTime=?::timestamptz)");
    QVariantList params{s.SessionSpid.toInt(), s.appStartTime};
    if (byInv) {
        sql += QStringLiteral(" and InvSid=? and InvStatus=1");
        params << invSid;
    }
    if (byFa) {
        sql += QStringLiteral(" and FaSid=? and FaStatus=1");
        params << faSid;
    }
    if (s.db.run(sql + QStringLiteral(" limit 1"), params).rows() == 0)
        return {};
    if (byInv)
        return QStringLiteral("有其他用户正在使用此交易期，操作被终止..");
    if (byFa)
        return QStringLiteral("有其他用户正在使用此核算期，操作被终止..");
    return QStringLiteral("有其他用户登录本系统，操作被终止..");
}

void CheckExclusiveUse(Session& s, int invSid, bool byInv, int faSid, bool byFa)
{
    const QString refusal = exclusiveUseRefusal(s, invSid, byInv, faSid, byFa);
    if (!refusal.isEmpty())
        refuse(s, refusal);
}

DocLocksRelease::~DocLocksRelease()
{
    try {
        ReleaseDocLocks(s, false);
    } catch (...) {
    }
}

} // namespace kv
