// Document numbers: every template element, the counter cycles and overflow, the fallbacks,
// numbers drawn while a transaction is open, many clients drawing at once, and the save
// checks and notices of a numbering record.
#include "core/Errors.h"
#include "engine/Numbering.h"
#include "core/Services.h"
#include "support/TestDb.h"

#include <QtCore/QSet>

#include <thread>

using namespace kv;

namespace {

constexpr int kMod = 300200;

class NumberingTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        session->settings.CoCode = QStringLiteral("KVM");
        db.exec(QStringLiteral("set korvane.fake_now = '2026-06-15 10:20:30.456'"));
    }
    // The module's numbering record, replaced.
    void record(const QString& templ, int snLen, int nextSn, int cycle = 0, const QString& lastSnDate = QStringLiteral("2026-06-01"),
                int startSn = 1)
    {
        db.exec(QStringLiteral("delete from sys_docNum where ModCode = ?"), {kMod});
        db.exec(QStringLiteral("insert into sys_docNum(ModCode, CDesc, DocNumStr, snLen, nextSn, CycleType, LastSnDate, startSn) "
                               "values (?, '测试', ?, ?, ?, ?, ?::timestamp, ?)"),
                {kMod, templ, snLen, nextSn, cycle, lastSnDate.isEmpty() ? QVariant() : QVariant(lastSnDate), startSn});
    }
    int nextSn() { return scalar(QStringLiteral("select nextSn from sys_docNum where ModCode = ?"), {kMod}).toInt(); }
    QString lastSnDate() { return scalar(QStringLiteral("select to_char(LastSnDate, 'YYYY-MM-DD') from sys_docNum where ModCode = ?"), {kMod}).toString(); }
    QString draw(const QString& key = QStringLiteral("KeyCodeNotSet")) { return GenerateDocNum(*session, kMod, key); }
};

} // namespace

TEST_F(NumberingTest, EveryTemplateElement)
{
    struct Case {
        const char* templ;
        int snLen, next;
        const char* key;
        const char* expected;
    } cases[] = {
        {"SO:YY:MM-:SN", 3, 7, "K", "SO2606-007"},
        {":YYYY:MM:DD/:SN", 4, 12, "K", "20260615/0012"},
        {":cocode-:UserCode-:KEYCODE-:sn", 2, 5, "C001", "KVM-sys-C001-05"},
        // The longer variable wins, and text that only looks like a variable stays literal.
        {"A:YYYY:YY:XYZ:SN", 3, 1, "K", "A202626:XYZ001"},
        // A value is never scanned again: a key code containing ":SN" stays as it is.
        {"Q:KEYCODE", 3, 1, "X:SN", "QX:SN"},
        // At most ten zeros are added; a wider number is not cut.
        {"L:SN", 15, 7, "K", "L00000000007"},
        {"W:SN", 2, 123, "K", "W123"},
        {"", 3, 1, "K", "模块300200的文件编号未设置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        record(QString::fromUtf8(c.templ), c.snLen, c.next);
        EXPECT_EQ(draw(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected));
    }
}

TEST_F(NumberingTest, CyclesAndOverflow)
{
    struct Case {
        int cycle;
        const char* last;
        int snLen, next, start;
        const char* expected;
        int nextAfter;
        const char* lastAfter;
    } cases[] = {
        {0, "2001-01-01", 3, 7, 1, "007", 8, "2001-01-01"},   // never
        {1, "2026-01-01", 3, 7, 1, "007", 8, "2026-01-01"},   // same year
        {1, "2025-12-31", 3, 7, 5, "005", 6, "2026-06-15"},   // a new year
        {2, "2026-06-01", 3, 7, 1, "007", 8, "2026-06-01"},   // same month
        {2, "2026-05-31", 3, 7, 1, "001", 2, "2026-06-15"},   // a new month
        {3, "2026-06-15", 3, 7, 1, "007", 8, "2026-06-15"},   // same day
        {3, "2026-06-14", 3, 7, 1, "001", 2, "2026-06-15"},   // a new day
        {2, "", 3, 7, 1, "001", 2, "2026-06-15"},             // never restarted yet
        // Outgrowing the width: the counter goes on, one digit wider, instead of starting over
        // on numbers the cycle has already used.
        {0, "2026-06-01", 3, 998, 1, "998", 999, "2026-06-01"},
        {0, "2026-06-01", 3, 999, 1, "999", 1000, "2026-06-01"},
        {2, "2026-06-01", 3, 1000, 1, "1000", 1001, "2026-06-01"},
        // A new cycle still starts over, at the old width.
        {2, "2026-05-31", 3, 1000, 1, "001", 2, "2026-06-15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("cycle %1 last %2 next %3").arg(c.cycle).arg(QLatin1String(c.last)).arg(c.next).toStdString());
        record(QStringLiteral("S:SN"), c.snLen, c.next, c.cycle, QLatin1String(c.last), c.start);
        EXPECT_EQ(draw(), QStringLiteral("S") + QLatin1String(c.expected));
        EXPECT_EQ(nextSn(), c.nextAfter);
        EXPECT_EQ(lastSnDate(), QLatin1String(c.lastAfter));
    }
    // Drawing across the width hands out no number twice in the month.
    record(QStringLiteral("M:YY:MM-:SN"), 3, 998, 2, QStringLiteral("2026-06-01"));
    QStringList drawn;
    for (int i = 0; i < 4; ++i)
        drawn << draw();
    EXPECT_EQ(drawn, (QStringList{QStringLiteral("M2606-998"), QStringLiteral("M2606-999"), QStringLiteral("M2606-1000"),
                                  QStringLiteral("M2606-1001")}));
    // The first number of a new month, then the second.
    record(QStringLiteral("P:YY:MM-:SN"), 3, 41, 2, QStringLiteral("2026-05-20"));
    EXPECT_EQ(draw(), QStringLiteral("P2606-001"));
    EXPECT_EQ(draw(), QStringLiteral("P2606-002"));
    EXPECT_EQ(nextSn(), 3);
}

TEST_F(NumberingTest, FallbacksAndDesignErrors)
{
    // No numbering record: "N" and the server time to the millisecond.
    EXPECT_EQ(draw(), QStringLiteral("N260615102030456"));
    // A result over 30 characters stops as a design error (sys in the diagnostic mode carries
    // on); the counter stays advanced.
    session->diagnosticMode = true;
    record(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ-:SN"), 4, 1);
    EXPECT_THROW(draw(), Abort);
    EXPECT_TRUE(prompter.lastText().endsWith(
        QStringLiteral("模块300200的文件编号算式设置有误，生成的文件编号\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ-0001\r\n长度大于30个字符")));
    EXPECT_EQ(nextSn(), 2);
    record(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ-:SN"), 3, 1);
    EXPECT_EQ(draw(), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ-001"));

    // Samples write nothing, use "KeyCodeSample", and refuse a long result without ending
    // the program.
    record(QStringLiteral("X"), 3, 50);
    EXPECT_EQ(sampleDocNum(*session, kMod, QStringLiteral("SO:YY:SN-:KEYCODE"), 4, 12), QStringLiteral("SO260012-KeyCodeSample"));
    // A counter past its width shows as the generator gives it: wider, not cut.
    EXPECT_EQ(sampleDocNum(*session, kMod, QStringLiteral("SO:YY:SN"), 3, 1000), QStringLiteral("SO261000"));
    EXPECT_EQ(nextSn(), 50);
    EXPECT_THROW(sampleDocNum(*session, kMod, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ:SN"), 5, 1), Abort);
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("模块300200的文件编号算式设置有误")));

    // fillZeroStr
    EXPECT_EQ(fillZeroStr(*session, QStringLiteral("7"), 3), QStringLiteral("007"));
    EXPECT_EQ(fillZeroStr(*session, QStringLiteral(""), 2), QStringLiteral("00"));
    EXPECT_EQ(fillZeroStr(*session, QStringLiteral("1234567890"), 10), QStringLiteral("1234567890"));
    for (auto [text, len] : {std::pair{"1234", 3}, std::pair{"1", 1}, std::pair{"1", 11}}) {
        EXPECT_THROW(fillZeroStr(*session, QLatin1String(text), len), Abort);
        EXPECT_TRUE(prompter.lastText().endsWith(QStringLiteral("fillZeroStr调用无效，序列值长度大于指定长度，而且指定长度应该为2~10..")));
    }

    EXPECT_EQ(keyCodeFor(QStringLiteral("docNum"), QStringLiteral("X")), QStringLiteral("KeyCodeNotSet"));
    EXPECT_EQ(keyCodeFor(QStringLiteral("SID"), QStringLiteral("X")), QStringLiteral("KeyCodeNotSet"));
    EXPECT_EQ(keyCodeFor(QStringLiteral("CusCode"), QStringLiteral("C01")), QStringLiteral("C01"));
}

TEST_F(NumberingTest, NumbersDrawnInsideATransactionStayUsed)
{
    record(QStringLiteral("T:SN"), 3, 1);
    // A save that fails after drawing its number: the rollback does not give the number back.
    BaseTransaction(*session, 0);
    EXPECT_EQ(draw(), QStringLiteral("T001"));
    BaseTransaction(*session, 2);
    EXPECT_EQ(nextSn(), 2);
    EXPECT_EQ(draw(), QStringLiteral("T002"));
    // While this client's transaction holds nothing on the record, another client draws too.
    BaseTransaction(*session, 0);
    auto other = newClient();
    EXPECT_EQ(GenerateDocNum(*other.session, kMod, {}), QStringLiteral("T003"));
    EXPECT_EQ(draw(), QStringLiteral("T004"));
    BaseTransaction(*session, 1);
}

class ConcurrentNumbers : public NumberingTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConcurrentNumbers, AreAllDistinct)
{
    const int clients = GetParam(), perClient = 200;
    record(QStringLiteral("C:SN"), 6, 1);
    std::vector<Client> others;
    for (int i = 0; i < clients; ++i)
        others.push_back(newClient());
    std::vector<QStringList> drawn(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < perClient; ++n)
                drawn[size_t(i)] << GenerateDocNum(*others[size_t(i)].session, kMod, {});
        });
    for (std::thread& t : threads)
        t.join();
    QSet<QString> all;
    for (const QStringList& l : drawn) {
        EXPECT_EQ(l.size(), perClient);
        for (const QString& n : l)
            all.insert(n);
    }
    EXPECT_EQ(all.size(), clients * perClient);
    EXPECT_EQ(nextSn(), clients * perClient + 1);
}

INSTANTIATE_TEST_SUITE_P(Clients, ConcurrentNumbers, ::testing::Values(2, 8));

// ---------------------------------------------------------------- the numbering record's save

namespace {

constexpr int kFin = 300210;   // header with Cur and FaClass, items keyed by mfSerID
constexpr int kPlain = 300211; // header only, with Cur but no FaClass

class DocNumSaveTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(QStringLiteral("create table T_Fin(Sid integer generated by default as identity primary key, docNum varchar(30), "
                               "FDate date, LocCode citext, VenCode citext, Cur citext, FaClass citext, Amt numeric(18,2), Memo text, "
                               "CrBy varchar(30))"));
        db.exec(QStringLiteral("create table T_FinItem(Sid integer generated by default as identity primary key, Mid integer, "
                               "mfSerID integer, Amt numeric(18,2))"));
        db.exec(QStringLiteral("create table T_Plain(Sid integer generated by default as identity primary key, docNum varchar(30), "
                               "FDate date, Cur citext)"));
        db.exec(QStringLiteral("insert into sys_ModList(ModCode, CDesc, GrpCode, DocType, TblName, ItemTblName, ItemKeyFldName, DateFldName, "
                               "locFldName, UnitFldName) values (?, '测试财务', '9', 'FIN', 'T_Fin', 'T_FinItem', 'mfSerID', 'FDate', "
                               "'LocCode', 'VenCode'), (?, '测试单表', '9', 'PLN', 'T_Plain', null, null, 'FDate', null, null)"),
                {kFin, kPlain});
        db.exec(QStringLiteral("insert into Fa_Class(FaCode, CDesc) values ('1001', '现金')"));
        openDocNumModulePicker(*session, picker);
        rec.open(db, QStringLiteral("select * from sys_docNum where 1=0"));
        rec.append();
        set({{"ModCode", kFin}, {"CDesc", "测试"}, {"DocNumStr", "F:SN"}, {"Sid", 0}});
    }
    using Values = std::vector<std::pair<const char*, QVariant>>;
    void set(const Values& values)
    {
        for (const auto& [f, v] : values)
            rec.setValue(QLatin1String(f), v);
    }
    // The refusal's message, or "" when the record passes.
    QString check()
    {
        prompter.clear();
        try {
            checkDocNumBeforeSave(*session, rec, picker);
        } catch (const Abort&) {
            return prompter.lastText();
        }
        return {};
    }
    DataSet picker, rec;
};

} // namespace

TEST_F(DocNumSaveTest, ChecksInTheirOrder)
{
    struct Case {
        Values values;
        QString expected; // a message, or its beginning when it ends with the server's words
    };
    const QString ok;
    const std::vector<Case> cases = {
        {{}, ok},
        {{{"ModCode", 0}}, QStringLiteral("请选择文件所属模块...")},
        {{{"CDesc", ""}}, QStringLiteral("请输入文件类型名称...")},
        {{{"DocNumStr", ""}}, QStringLiteral("请输入编号算式...")},
        {{{"ModCode", 100140}}, QStringLiteral("模块无效，请重新选择...")},
        {{{"IOType", 1}, {"DocInFlowCanModify", true}}, QStringLiteral("此类文件影响库存或财务，不能允许修改流程中的文件..")},
        {{{"FaType", 2}, {"DocInFlowCanDelete", true}}, QStringLiteral("此类文件影响库存或财务，不能允许删除流程中的文件..")},
        {{{"IOType", 1}}, ok},
        {{{"ModCode", kPlain}, {"IOType", 2}}, QStringLiteral("该模块没有从表,不能作为库存文件..")},
        {{{"FaType", 1}}, QStringLiteral("该模块影响财务,请填写会计科目..")},
        {{{"ModCode", kPlain}, {"FaType", 1}, {"FaClass", "1001"}}, QStringLiteral("该模块的主表没有FaClass(会计科目)字段,不能作为财务文件..")},
        {{{"FaType", 4}, {"FaClass", "1001"}}, QStringLiteral("该模块的主表没有PayTerm字段,不能作为财务预算文件..")},
        {{{"FaType", 1}, {"FaClass", "1001"}}, QStringLiteral("财务模块必须输入金额计算表达式")},
        {{{"FaType", 1}, {"FaClass", "1001"}, {"FaAmtsExpr", "A.Nope"}}, QStringLiteral("金额计算表达式无效..服务器消息：\r\n")},
        {{{"FaType", 1}, {"FaClass", "1001"}, {"FaAmtsExpr", "A.Memo"}}, QStringLiteral("错误，金额计算表达式无效，返回值必须是数值类型的..")},
        {{{"FaType", 1}, {"FaClass", "1001"}, {"FaAmtsExpr", "B.Amt*2"}}, ok},
        // With header columns only the items are not joined.
        {{{"FaType", 1}, {"FaClass", "1001"}, {"FaMainAmt", true}, {"FaAmtsExpr", "B.Amt"}}, QStringLiteral("金额计算表达式无效..服务器消息：\r\n")},
        {{{"FaType", 1}, {"FaClass", "1001"}, {"FaMainAmt", true}, {"FaAmtsExpr", "A.Amt"}}, ok},
        {{{"FaType", 1}, {"FaClass", "1001"}, {"FaAmtsExpr", "pg_sleep(1)"}}, QStringLiteral("金额计算表达式")},
        {{{"FaClass", "1001"}}, QStringLiteral("该模块不影响财务,不要填写会计科目..")},
        {{{"IOType", 3}, {"canResetStatus", true}}, QStringLiteral("不能对盘点表设置重置状态选项..")},
        {{{"docListFilter", "Nope=1"}}, QStringLiteral("过滤条件错误，服务器消息\r\n")},
        {{{"docListFilter", "CrBy=:sysLogUserCode"}}, ok},
        {{{"FaType", 1}, {"FaClass", "GONE"}, {"FaAmtsExpr", "A.Amt"}}, QStringLiteral("错误，在你编辑此文件编号时，会计科目GONE已经被删除")},
    };
    for (const Case& c : cases) {
        // Each case starts from the valid record.
        set({{"ModCode", kFin}, {"CDesc", "测试"}, {"DocNumStr", "F:SN"}, {"IOType", 0}, {"VenIOType", 0}, {"FaType", 0}, {"FaClass", QVariant()},
             {"FaAmtsExpr", QVariant()}, {"FaMainAmt", false}, {"DocInFlowCanModify", false}, {"DocInFlowCanDelete", false},
             {"canResetStatus", false}, {"docListFilter", QVariant()}});
        set(c.values);
        const QString got = check();
        SCOPED_TRACE(c.expected.toStdString());
        if (c.expected.isEmpty())
            EXPECT_EQ(got, QString());
        else
            EXPECT_TRUE(got.startsWith(c.expected)) << got.toStdString();
    }
}

TEST_F(DocNumSaveTest, WhatOthersChangedMeanwhile)
{
    // Another client made the module's record.
    db.exec(QStringLiteral("insert into sys_docNum(ModCode, CDesc, DocNumStr) values (?, '别人的', 'Z:SN')"), {kFin});
    EXPECT_EQ(check(), QStringLiteral("测试财务已经有文件编号设置"));
    // Editing that record itself passes.
    set({{"Sid", scalar(QStringLiteral("select Sid from sys_docNum where ModCode = ?"), {kFin})}});
    EXPECT_EQ(check(), QString());
    // The module was deleted after the picker was loaded.
    db.exec(QStringLiteral("delete from sys_ModList where ModCode = ?"), {kFin});
    EXPECT_EQ(check(), QStringLiteral("错误，此文件编号所在的模块已经被删除\r无法继续编辑，请退出此窗口.."));
}

TEST_F(DocNumSaveTest, NoticesAfterSaving)
{
    auto notices = [&] { return docNumNoticesAfterSave(*session, rec, picker); };
    const QString noApp = QStringLiteral("请注意,此模块文件影响库存或财务,但却没有设置审批流程..");
    const QString noIndex = QStringLiteral("请注意,此模块文件影响库存或财务,但日期字段上没有设置索引，可能降低系统性能..");
    set({{"needApp", false}});
    EXPECT_EQ(notices(), QStringList());  // affects neither stock nor finance
    set({{"IOType", 1}});
    EXPECT_EQ(notices(), (QStringList{noApp, noIndex}));
    db.exec(QStringLiteral("create index T_Fin_Date on T_Fin(LocCode, FDate)"));
    set({{"needApp", true}});
    EXPECT_EQ(notices(), QStringList());
}
