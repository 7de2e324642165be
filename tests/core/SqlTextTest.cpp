/*
 * Unit tests for the sql text helpers: quoting strings, literals for values of each type, plain
 * identifiers, numbering ? placeholders, shortest number text and replacing :macros. Each case
 * compares the exact text returned, or expects SysError where the helper refuses its input.
 */
#include "core/Errors.h"
#include "core/SqlText.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(SqlText, QuotedDoublesQuotesAndRefusesUnsafeText)
{
    EXPECT_EQ(sql::quoted(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(sql::quoted(QStringLiteral("")), QStringLiteral("''"));
    EXPECT_EQ(sql::quoted(QStringLiteral("物料'A'")), QStringLiteral("'物料''A'''"));
    // A backslash is an ordinary character with standard_conforming_strings on.
    EXPECT_EQ(sql::quoted(QStringLiteral("a\\'b")), QStringLiteral("'a\\''b'"));
    // Text holding a NUL character or an unpaired surrogate is refused with SysError instead of
    // being quoted.
    EXPECT_THROW(sql::quoted(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), SysError);
    EXPECT_THROW(sql::quoted(QString(QChar(0xD800))), SysError); // a lone surrogate
}

TEST(SqlText, LiteralsByType)
{
    EXPECT_EQ(sql::literal(QVariant()), QStringLiteral("NULL"));
    // A double prints as 0.1, not with the long binary expansion of 0.1.
    EXPECT_EQ(sql::literal(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(sql::literal(42), QStringLiteral("42"));
    EXPECT_EQ(sql::literal(true), QStringLiteral("true"));
    // Dates come out quoted in year-month-day form.
    EXPECT_EQ(sql::literal(QDate(2026, 1, 31)), QStringLiteral("'2026-01-31'"));
    EXPECT_EQ(sql::literal(QStringLiteral("x'y")), QStringLiteral("'x''y'"));
}

TEST(SqlText, IdentifiersArePlainNames)
{
    EXPECT_EQ(sql::identifier(QStringLiteral("Sal_CusOrdMain")), QStringLiteral("Sal_CusOrdMain"));
    // One schema prefix is allowed; a.b.c in the list below is not.
    EXPECT_EQ(sql::identifier(QStringLiteral("public.sys_Msg")), QStringLiteral("public.sys_Msg"));
    for (const char* bad : {"", "a b", "x;drop", "1abc", "a.b.c", "t--", "\"t\""})
        EXPECT_THROW(sql::identifier(QString::fromUtf8(bad)), SysError) << bad;
}

TEST(SqlText, PlaceholdersOutsideQuotesAndComments)
{
    // positionalParams reports through this pointer how many placeholders it numbered. Each case
    // expects its own count, so the value is set anew, not added to.
    int n = 0;
    struct Case {
        const char* in;
        const char* out;
        int count;
    } cases[] = {
        {"select ? , ?", "select $1 , $2", 2},
        {"select '?' , ?", "select '?' , $1", 1},
        {"select 'it''s ?' , ?", "select 'it''s ?' , $1", 1},
        {"select \"a?\" from t where x = ?", "select \"a?\" from t where x = $1", 1},
        {"select 1 -- what?\n, ?", "select 1 -- what?\n, $1", 1},
        {"select /* ? */ ?", "select /* ? */ $1", 1},
        {"select $$ ? $$, $tag$ ? $tag$, ?", "select $$ ? $$, $tag$ ? $tag$, $1", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sql::positionalParams(QString::fromUtf8(c.in), &n), QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(n, c.count) << c.in;
    }
}

TEST(SqlText, ShortestNumbers)
{
    EXPECT_EQ(sql::number(0.1), QStringLiteral("0.1"));
    // Fifteen integer digits print without exponent or decimal point.
    EXPECT_EQ(sql::number(123456789012345.0), QStringLiteral("123456789012345"));
    EXPECT_EQ(sql::number(-2.5), QStringLiteral("-2.5"));
}

TEST(SqlText, MacrosAreReplacedOnceAndNeverInsideQuotedText)
{
    // The first value contains a macro name of its own, to show that replaced text is not scanned
    // again.
    const std::vector<std::pair<QString, QString>> macros = {{QStringLiteral(":SYSLOGUSERCODE"), QStringLiteral("'x:SysLogGrpCode'")},
                                                             {QStringLiteral(":SYSLOGGRPCODE"), QStringLiteral("'g'")},
                                                             {QStringLiteral(":BaseQueryDateA"), QStringLiteral("'2026-01-01'")}};
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        // any letter case; the replaced text is not scanned again
        {"u=:SysLogUserCode and g=:syslogGRPcode", "u='x:SysLogGrpCode' and g='g'"},
        // a value already quoted into the text stays as it is
        {"c='a:SysLogUserCode' and u=:SysLogUserCode", "c='a:SysLogUserCode' and u='x:SysLogGrpCode'"},
        {"c='it''s :SysLogGrpCode'", "c='it''s :SysLogGrpCode'"},
        // whole names only; comments and quoted identifiers are left alone
        {"d>=:BaseQueryDateA and e=:BaseQueryDateAB", "d>='2026-01-01' and e=:BaseQueryDateAB"},
        {"\":SysLogGrpCode\" -- :SysLogGrpCode\n/* :SysLogGrpCode */", "\":SysLogGrpCode\" -- :SysLogGrpCode\n/* :SysLogGrpCode */"},
    };
    // A macro matches only as a whole name in any letter case, so :BaseQueryDateAB, which begins
    // with :BaseQueryDateA, stays as it is.
    for (const auto& c : cases)
        EXPECT_EQ(sql::replaceMacros(QString::fromUtf8(c.in), macros), QString::fromUtf8(c.out)) << c.in;
}
