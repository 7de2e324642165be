#include "engine/Funds.h"

#include "shell/Logon.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "engine/Locks.h"

namespace kv {

namespace {

const QDate kFirstDay(1753, 1, 1);
const QDate kLastDay(9999, 12, 31);
constexpr int kFundsLockType = 8;

// A module whose documents carry money, as its registry row and numbering record say.
struct FundsModule {
    QString name, table, itemTable, unitFld, dateFld, docType, expr;
    int faType = 0;
    bool needApp = false, mainAmt = false;
};

std::vector<FundsModule> fundsModules(Session& s, const QString& types)
{
    // Every money module counts, whatever the asking user may open: a funds figure does not
    // depend on who asks for it (the stock is computed the same way).
    Result r = s.db.run(QStringLiteral("select A.CDesc, A.TblName, A.ItemTblName, A.UnitFldName, A.DateFldName, B.CDesc, B.FaType, "
                                       "B.FaAmtsExpr, B.needApp, B.FaMainAmt from sys_ModList A join sys_docNum B on A.ModCode = B.ModCode "
                                       "where B.FaType in ")
                        + types + QStringLiteral(" and coalesce(A.TblName, '') <> '' order by A.ModCode"));
    std::vector<FundsModule> out;
    for (int i = 0; i < r.rows(); ++i) {
        FundsModule m;
        m.name = r.text(i, 0).trimmed();
        m.table = r.text(i, 1).trimmed();
        m.itemTable = r.text(i, 2).trimmed();
        m.unitFld = r.text(i, 3).trimmed();
        m.dateFld = r.text(i, 4).trimmed();
        m.docType = r.text(i, 5).trimmed();
        m.faType = r.value(i, 6).toInt();
        m.expr = r.text(i, 7).trimmed();
        m.needApp = r.value(i, 8).toBool();
        m.mainAmt = r.value(i, 9).toBool();
        out.push_back(m);
    }
    return out;
}

// The rows of one module's documents.
void insertModuleRows(Session& s, const FundsModule& m, const QString& cur, const QDate& from, const QDate& to)
{
    if (m.dateFld.isEmpty() || m.expr.isEmpty() || (!m.mainAmt && m.itemTable.isEmpty()))
        RaiseSysError(s, 0, QStringLiteral("GetCurFunds: 模块") + m.name + QStringLiteral("的日期字段、金额计算表达式或从表未设置"), 1);
    // The amount expression is the administrator's, checked when the numbering record was saved.
    const QString sign = (m.faType == 1 || m.faType == 4) ? QStringLiteral("-") : QString();
    const bool planned = m.faType == 4 || m.faType == 5;
    QString source = sql::identifier(m.table) + QStringLiteral(" A");
    QString amount;
    if (m.mainAmt) {
        amount = QStringLiteral("(") + sign + QStringLiteral("(") + m.expr + QStringLiteral("))");
    } else {
        source += QStringLiteral(" join (select Mid, sum(") + m.expr + QStringLiteral(") as Amt from ") + sql::identifier(m.itemTable)
                  + QStringLiteral(" B group by Mid) B on A.Sid = B.Mid");
        amount = QStringLiteral("(") + sign + QStringLiteral("B.Amt)");
    }
    // A planned amount falls due after its payment term's days.
    QString date = QStringLiteral("A.") + sql::identifier(m.dateFld) + QStringLiteral("::date");
    if (planned) {
        source += QStringLiteral(" left join Mf_PayTerm D on A.PayTerm = D.PTCode");
        date = QStringLiteral("(") + date + QStringLiteral(" + coalesce(D.PayDays, 0))");
    }
    const QString approved = m.needApp ? QStringLiteral("A.docStatus >= 7") : QStringLiteral("true");
    const QString counted = QStringLiteral("case when ") + approved + QStringLiteral(" then ") + amount + QStringLiteral(" end");
    const QString pending = QStringLiteral("case when not (") + approved + QStringLiteral(") then ") + amount + QStringLiteral(" end");
    const QString unit = m.unitFld.isEmpty() ? QStringLiteral("null") : QStringLiteral("A.") + sql::identifier(m.unitFld) + QStringLiteral("::text");
    QString q = QStringLiteral("insert into Fa_CurFunds(FDate, Cur, Amt, unAppAmt, PlnAmt, unAppPlnAmt, DocType, FaClass, DocNum, UnitCode) select ")
                + date + QStringLiteral(", A.Cur, ") + (planned ? QStringLiteral("null, null, ") + counted + QStringLiteral(", ") + pending
                                                               : counted + QStringLiteral(", ") + pending + QStringLiteral(", null, null"))
                + QStringLiteral(", ?, A.FaClass::text, A.docNum, ") + unit + QStringLiteral(" from ") + source
                + QStringLiteral(" left join Fa_SttDate T on T.Cur = A.Cur where A.docStatus < 9 and ") + date
                + QStringLiteral(" > coalesce(T.FDate, '1753-01-01'::date) and ") + date + QStringLiteral(" >= ? and ") + date + QStringLiteral(" < ?");
    QVariantList params{m.docType, from, to};
    if (!cur.isEmpty()) {
        q += QStringLiteral(" and A.Cur = ?");
        params << cur;
    }
    try {
        s.db.exec(q, params);
    } catch (const DbError& e) {
        refuse(s, QStringLiteral("计算资金存量发生错误,当前模块 ") + m.name + QStringLiteral("\r\n服务器消息:") + e.message());
    }
}

} // namespace

QDate fundsWindowStart(Session& s, const QDate& date)
{
    if (!date.isValid()) {
        // The open period as the database has it now; without any finance period every
        // document counts.
        const CurrentPeriods p = readCurrentPeriods(s);
        return p.faSid != 0 && p.faStart.isValid() ? p.faStart : kFirstDay;
    }
    const QVariant open = s.db.scalar(QStringLiteral("select max(Date0) from Fa_Session where FaStatus < 4 and Date0 <= ?"), {date});
    return open.isNull() ? kFirstDay : open.toDate();
}

void GetCurFunds(Session& s, const QString& curIn, int mode, bool actualDoc, bool planDoc, const QDate& date)
{
    // 1. the types of documents counted
    if (!actualDoc && !planDoc)
        RaiseSysError(s, 0, QStringLiteral("无效的GetCurFunds调用,actualDoc和PlanDoc不可以同时为零.."), 1);
    if (mode < FundsNormal || mode > FundsMovements)
        RaiseSysError(s, 0, QStringLiteral("无效的GetCurFunds调用,计算模式") + QString::number(mode), 1);
    const QString types = actualDoc && planDoc ? QStringLiteral("(1,2,4,5)") : actualDoc ? QStringLiteral("(1,2)") : QStringLiteral("(4,5)");
    const QString cur = curIn.trimmed();

    // 2. one computation per currency at a time, held until this one ends however it ends
    const bool locked = mode == FundsNormal && !cur.isEmpty();
    if (locked)
        CheckModLock(s, 0, cur, kFundsLockType, true, false, false);
    struct Unlock {
        Session& s;
        QString cur;
        bool on;
        ~Unlock()
        {
            if (!on)
                return;
            try {
                ReleaseModLock(s, 0, cur, kFundsLockType, false, false);
            } catch (...) {
            }
        }
    } unlock{s, cur, locked};

    // 3. the days counted
    const QDate from = fundsWindowStart(s, date);
    const QDate to = date.isValid() ? date.addDays(1) : kLastDay;
    const QDate excluded = mode == FundsCountBase && date.isValid() ? date : kLastDay;

    // 4. the connection's tables, empty; written as one unit
    Transaction tx(s.db);
    s.db.exec(QStringLiteral("drop table if exists pg_temp.Fa_CurFunds"));
    s.db.exec(QStringLiteral("create temp table Fa_CurFunds (like Tpl_faCurFunds including defaults)"));
    s.db.exec(QStringLiteral("drop table if exists pg_temp.Fa_SttDate"));
    s.db.exec(QStringLiteral("create temp table Fa_SttDate (like Tpl_faSttDate including defaults)"));

    // 5, 6. the latest approved cash count per currency and its counted amounts (the cash
    // counts are a module of their own: until their tables exist there is none)
    const bool counts = mode != FundsMovements && s.db.scalar(QStringLiteral("select to_regclass('fa_sttmain') is not null")).toBool();
    if (counts) {
        QVariantList params{from, to, excluded};
        QString q = QStringLiteral("insert into Fa_SttDate(Cur, FDate) select A.Cur, max(A.FDate) from Fa_SttMain A where A.docStatus in (7, 8) "
                                   "and exists (select 1 from Fa_SttItem B where B.Mid = A.Sid) and A.FDate >= ? and A.FDate < ? and A.FDate <> ?");
        if (!cur.isEmpty()) {
            q += QStringLiteral(" and A.Cur = ?");
            params << cur;
        }
        s.db.exec(q + QStringLiteral(" group by A.Cur"), params);
        s.db.exec(QStringLiteral("insert into Fa_CurFunds(FDate, Cur, Amt, DocType, DocNum) select A.FDate, A.Cur, B.Amt, '盘点表', A.docNum "
                                 "from Fa_SttMain A join Fa_SttItem B on A.Sid = B.Mid join Fa_SttDate T on T.Cur = A.Cur and T.FDate = A.FDate "
                                 "where A.docStatus in (7, 8)"));
    }

    // 7. the closing funds of the last period closed before the first day, for the currencies
    // not counted
    {
        QVariantList params{from, from};
        QString q = QStringLiteral("insert into Fa_CurFunds(FDate, Cur, Amt, DocType) select ?::date, S.Cur, S.Amt, '期初数' from Fa_SessionSnap S "
                                   "where S.Mid = (select Sid from Fa_Session where Date1 < ? and FaStatus = 3 order by Sid desc limit 1) "
                                   "and not exists (select 1 from Fa_CurFunds F where F.Cur = S.Cur)");
        if (!cur.isEmpty()) {
            q += QStringLiteral(" and S.Cur = ?");
            params << cur;
        }
        s.db.exec(q, params);
    }

    // 8. every money document, signed by its module's type
    for (const FundsModule& m : fundsModules(s, types))
        insertModuleRows(s, m, cur, from, to);
    tx.commit();
}

} // namespace kv
