#include "core/SqlGuard.h"

#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"

namespace kv {

QStringList riskSqlWords()
{
    return QStringList{
        // the program's own list, in its order
        QStringLiteral("ALTER"), QStringLiteral("CREATE"), QStringLiteral("DELETE"), QStringLiteral("DENY"),
        QStringLiteral("DROP"), QStringLiteral("INSERT"), QStringLiteral("INTO"), QStringLiteral("RESTORE"),
        QStringLiteral("REVOKE"), QStringLiteral("TRUNCATE"), QStringLiteral("UPDATE"), QStringLiteral("dt_adduserobject"),
        QStringLiteral("dt_adduserobject_vcs"), QStringLiteral("dt_droppropertiesbyid"), QStringLiteral("dt_dropuserobjectbyid"),
        QStringLiteral("Exec"), QStringLiteral("Execute"), QStringLiteral("sp_Execute"), QStringLiteral("sp_ExecuteSql"),
        // PostgreSQL's commands that write, grant, lock or run code
        QStringLiteral("COPY"), QStringLiteral("DO"), QStringLiteral("CALL"), QStringLiteral("GRANT"), QStringLiteral("LOCK"),
        QStringLiteral("MERGE"), QStringLiteral("VACUUM"), QStringLiteral("REINDEX"), QStringLiteral("PREPARE"),
        QStringLiteral("DEALLOCATE"), QStringLiteral("LISTEN"), QStringLiteral("NOTIFY"), QStringLiteral("REASSIGN"),
        // and its functions that reach outside the data or other sessions
        QStringLiteral("pg_terminate_backend"), QStringLiteral("pg_cancel_backend"), QStringLiteral("pg_read_file"),
        QStringLiteral("pg_read_binary_file"), QStringLiteral("pg_ls_dir"), QStringLiteral("pg_stat_file"),
        QStringLiteral("pg_reload_conf"), QStringLiteral("pg_rotate_logfile"), QStringLiteral("pg_notify"),
        QStringLiteral("pg_sleep"), QStringLiteral("lo_import"), QStringLiteral("lo_export"), QStringLiteral("lo_unlink"),
        QStringLiteral("lo_put"), QStringLiteral("lo_from_bytea"), QStringLiteral("set_config"), QStringLiteral("dblink"),
        QStringLiteral("dblink_exec"), QStringLiteral("dblink_connect"), QStringLiteral("nextval"), QStringLiteral("setval"),
        QStringLiteral("pg_advisory_lock"), QStringLiteral("pg_advisory_xact_lock"),
    } + unreachableSqlWords();
}

QStringList unreachableSqlWords()
{
    return {
        // the password hashes
        QStringLiteral("sys_UserPassword"),
        // a name written with escapes (U&"…") would hide it from the word check
        QStringLiteral("U&"),
        // functions that run a query given as text or read a table given by name, out of
        // sight of the word check
        QStringLiteral("query_to_xml"), QStringLiteral("query_to_xmlschema"), QStringLiteral("query_to_xml_and_xmlschema"),
        QStringLiteral("table_to_xml"), QStringLiteral("table_to_xmlschema"), QStringLiteral("table_to_xml_and_xmlschema"),
        QStringLiteral("cursor_to_xml"), QStringLiteral("cursor_to_xmlschema"), QStringLiteral("schema_to_xml"),
        QStringLiteral("schema_to_xmlschema"), QStringLiteral("schema_to_xml_and_xmlschema"), QStringLiteral("database_to_xml"),
        QStringLiteral("database_to_xmlschema"), QStringLiteral("database_to_xml_and_xmlschema"), QStringLiteral("ts_stat"),
        QStringLiteral("ts_rewrite"),
    };
}

QStringList controlSqlWords()
{
    return {QStringLiteral("USE"), QStringLiteral("SET"), QStringLiteral("TRAN"), QStringLiteral("TRANSACTION"),
            QStringLiteral("ROLLBACK"), QStringLiteral("COMMIT"), QStringLiteral("BEGIN"), QStringLiteral("SAVEPOINT"),
            QStringLiteral("ABORT"), QStringLiteral("RESET"), QStringLiteral("DISCARD")};
}

namespace {
bool wordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }
} // namespace

bool containsSqlWord(const QString& word, const QString& text)
{
    if (word.isEmpty())
        return false;
    qsizetype from = 0;
    for (;;) {
        qsizetype at = text.indexOf(word, from, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        const qsizetype end = at + word.size();
        const bool startOk = at == 0 || !wordChar(text[at - 1]);
        const bool endOk = end >= text.size() || !wordChar(text[end]);
        if (startOk && endOk)
            return true;
        from = at + 1;
    }
}

void FindSQLWord(Session& s, const QString& word, const QString& text, const QString& prefix)
{
    if (containsSqlWord(word, text))
        refuse(s, prefix + word);
}

QStringList userProcedureNames(Db& db)
{
    Result r = db.run(QStringLiteral(
        "select distinct p.proname from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
        "where n.nspname not in ('pg_catalog', 'information_schema') and n.nspname not like 'pg\\_%' "
        "and p.prokind in ('f', 'p') and p.prorettype <> 'trigger'::regtype "
        "and p.proname not like 'korvane\\_%' "
        "and not exists (select 1 from pg_depend d where d.classid = 'pg_proc'::regclass and d.objid = p.oid and d.deptype = 'e') "
        "order by 1"));
    QStringList out;
    for (int i = 0; i < r.rows(); ++i)
        out << r.text(i, 0).trimmed();
    return out;
}

void CheckIdentifier(Session& s, const QString& name, const QString& label, bool narrowOnly)
{
    static const QString reserved = QStringLiteral("[](){},#;!~%^&*|=/\\<>?+:.'\"");
    for (const QChar c : name)
        if (reserved.contains(c) || c.isSpace())
            refuse(s, label + QStringLiteral("错误,不能使用保留字符#,;.:[](){}!~%^&&=*|/\\<>+?及空格和单引号或双引号"));
    // The server decides what may name a column.  After AS in a select list PostgreSQL takes
    // even its reserved words, so the name is tried where a column name stands: as the name
    // of a derived table's column.
    bool taken = false;
    try {
        taken = s.db.tryExec(QStringLiteral("select null from (select 1) as kv(") + sql::identifier(name) + QStringLiteral(")"));
    } catch (const SysError&) {
        // not even a plain name: letters, digits and '_', not beginning with a digit
    }
    if (!taken)
        refuse(s, label + QStringLiteral("错误,") + name + QStringLiteral("为SQL关键字或为禁止使用的字符串格式.."));
    if (narrowOnly)
        for (const QChar c : name)
            if (c.unicode() > 0x7f)
                refuse(s, label + QStringLiteral("错误,不能使用汉字或全角字符"));
}

void CheckSQLText(Session& s, const QString& sql, const QString& label)
{
    if (sql.size() > 4000)
        refuse(s, label + QStringLiteral("错误,SQL表达式不可多于") + QStringLiteral("4000") + QStringLiteral("个字符.."));
    if (sql.trimmed().isEmpty())
        return;
    for (const auto& w : s.RiskSQLWords)
        FindSQLWord(s, w, sql, label + QStringLiteral("错误,设计者不允许SQL表达式里使用高危险的指令 "));
    for (const auto& w : controlSqlWords())
        FindSQLWord(s, w, sql, label + QStringLiteral("错误,设计者不允许SQL表达式里使用指令 "));
    if (!s.settings.AllowRiskSQLText)
        for (const auto& w : userProcedureNames(s.db))
            FindSQLWord(s, w, sql, label + QStringLiteral("错误,系统管理员不允许自定SQL表达式中使用自定义过程及函数 "));
}

bool isReadOnlyText(const QString& sql)
{
    // The first word after blanks, comments and opening parentheses.
    qsizetype i = 0;
    const qsizetype n = sql.size();
    for (;;) {
        while (i < n && (sql[i].isSpace() || sql[i] == QLatin1Char('(')))
            ++i;
        if (i + 1 < n && sql[i] == QLatin1Char('-') && sql[i + 1] == QLatin1Char('-')) {
            qsizetype e = sql.indexOf(QLatin1Char('\n'), i);
            i = e < 0 ? n : e + 1;
            continue;
        }
        if (i + 1 < n && sql[i] == QLatin1Char('/') && sql[i + 1] == QLatin1Char('*')) {
            qsizetype e = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = e < 0 ? n : e + 2;
            continue;
        }
        break;
    }
    qsizetype j = i;
    while (j < n && sql[j].isLetter())
        ++j;
    const QString first = sql.mid(i, j - i).toLower();
    return first == QLatin1String("select") || first == QLatin1String("with") || first == QLatin1String("values")
           || first == QLatin1String("table");
}

Result runUserSql(Session& s, const QString& sql)
{
    const QString text = ReplaceSysLogMacros(s, sql);
    if (!isReadOnlyText(text))
        throw DbError(QStringLiteral("只能执行查询语句(SELECT).."), QStringLiteral("25006"), text);
    // Also where the text was never checked when it was saved (registry rows written by other
    // means): the password hashes stay out of reach.
    for (const QString& w : unreachableSqlWords())
        if (containsSqlWord(w, text))
            throw DbError(QStringLiteral("查询语句中不允许使用") + w, QStringLiteral("42501"), text);
    if (s.db.inTransaction()) {
        // Inside the caller's transaction: read-only for this statement only.  Rolling back to
        // the savepoint ends the read-only setting and keeps the caller's work.
        s.db.exec(QStringLiteral("savepoint kv_user_sql"));
        try {
            s.db.exec(QStringLiteral("set local transaction_read_only = on"));
            Result r = s.db.run(text);
            s.db.exec(QStringLiteral("rollback to savepoint kv_user_sql"));
            return r;
        } catch (const ConnectionLost&) {
            throw;
        } catch (...) {
            try {
                s.db.exec(QStringLiteral("rollback to savepoint kv_user_sql"));
            } catch (...) {
            }
            throw;
        }
    }
    s.db.exec(QStringLiteral("begin transaction read only"));
    try {
        Result r = s.db.run(text);
        s.db.commit();
        return r;
    } catch (...) {
        try {
            s.db.rollback();
        } catch (...) {
        }
        throw;
    }
}

Result runUserSqlOrReport(Session& s, int modCode, const QString& sql, const QString& prefix)
{
    try {
        return runUserSql(s, sql);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const DbError& e) {
        RaiseSysError(s, modCode, prefix + e.message(), 1);
    }
}

} // namespace kv
