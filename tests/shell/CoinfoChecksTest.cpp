/*
 * Tests the company-settings validation and its helpers against the one sys_Coinfo row of the test
 * database. The fixture opens that row as a DataSet. check() runs checkCoinfoBeforeSave, which
 * reports the first failing rule through the prompter and throws Abort, and hands the settings
 * page to show through a callback. Separate tests cover the card clock format, card machine rows,
 * restating currency rates for a new home currency, and the update path check.
 */
#include "core/Errors.h"
#include "core/Services.h"
#include "shell/CoinfoChecks.h"
#include "support/TestDb.h"

#include <QtCore/QFile>

using namespace kv;

namespace {
class CoinfoChecksTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // select * brings in every field the checks read; the seeded row passes them all, as
        // TheSeededRowPasses shows.
        row.open(db, QStringLiteral("select * from sys_Coinfo"));
    }
    // The message and page of the first failing check, or empty strings.
    std::pair<QString, QString> check()
    {
        prompter.clear();
        QString page;
        try {
            // A pass returns two empty strings. On Abort the last prompter text is the failing
            // rule's message, and page holds what the callback received.
            checkCoinfoBeforeSave(*session, row, [&](const QString& p) { page = p; });
            return {};
        } catch (const Abort&) {
            return {prompter.lastText(), page};
        }
    }
    DataSet row;
};
} // namespace

TEST_F(CoinfoChecksTest, TheSeededRowPasses)
{
    EXPECT_EQ(check().first, QString());
}

// A blank CoCode counts as missing. SSLevel and MinProfitMargin are fractions: 1.01 is above the
// 100% limit and 5.5 is above 500%.
TEST_F(CoinfoChecksTest, EachCheckWithItsMessageAndPage)
{
    struct Case {
        const char* field;
        QVariant value;
        const char* message;
        QString page;
    } cases[] = {
        {"CoCode", QStringLiteral("  "), "公司代码和名称必须填写..", pageCompany()},
        {"CDesc", QVariant(), "公司代码和名称必须填写..", pageCompany()},
        {"DefPayRate", -0.01, "标准人工成本不可小于零", pageMaterials()},
        {"SSLevel", 1.01, "安全库存量报警水平必须在0%~100%之间", pageMaterials()},
        {"MaxBomLevel", QVariant(), "BOM最大层次数必须输入", pageMaterials()},
        {"MaxBomLevel", 11, "BOM最大层次数必须在1~10之间", pageMaterials()},
        {"sysMaxMsgStrListCount", 0, "提示信息(每次)的最多行数必须在1~100之间", pageControl()},
        {"MinKqCardDays", -1, "允许删除考勤发卡记录的最少失效天数不可小于零..", pageAttendance()},
        {"MinRoomBedDays", -1, "允许删除床位登记记录的最少失效天数不可小于零..", pageAttendance()},
        {"sysAutoClearNoticeDays", 2, "自动清除公告消息的天数不可小于3..", pageControl()},
        {"sysMaxUserNoticeLen", 9, "每次公告消息最大长度必须在10~100之间", pageControl()},
        {"qryInterval", 299, "数据查询间隔时间必须在300~5000之间", pageControl()},
        {"MaxDocHisLen", 5001, "文件操作记录最大长度必须在50~5000之间", pageControl()},
        {"maxImageSize", QVariant(), "每张图片最大容量必须输入", pageControl()},
        {"MaxDocMemoLen", 19, "文件评述最大长度必须在20~200之间", pageControl()},
        {"sysRptWarningPageCount", 1001, "报表打印警告页数必须在0~1000之间", pageControl()},
        {"qryRepeatCount", 1, "重复查询次数必须在2~10之间", pageControl()},
        {"AllowMaxDifMin", 241, "允许客户端最大时间差必须在0~240之间", pageControl()},
        {"SameUserLogMaxCount", 31, "同一用户同时登录的最大次数必须在0~30之间", pageControl()},
        {"AutoClearEventDays", 29, "自动清除操作日志的天数不可小于30..", pageControl()},
        {"KqMinDaKaDif", 241, "错误，最小打卡间隔时间不应该大于240分钟..", pageAttendance()},
        {"KqMinChiDao", 241, "错误，最少迟到时间不应该大于240分钟..", pageAttendance()},
        {"KqMinZaoTui", 241, "错误，最少早退时间不应该大于240分钟..", pageAttendance()},
        {"KqTxtFormat", QStringLiteral("JJCCCCYYYYMMDDHHFF**"), "数据格式设置错误,需要2位秒钟字符SS..", pageAttendance()},
        {"MfClassLen", 11, "物料类别长度必须在0~10之间", pageMaterials()},
        {"MfCodeLen", -1, "物料编码长度必须在0~10之间", pageMaterials()},
        {"MfClassSeparator", QStringLiteral("_"), "物料类别小节分隔符只可以是符号'-'或者留空", pageMaterials()},
        {"MfCodeSeparator", QStringLiteral("."), "物料编码分隔符只可以是符号'-'或者留空", pageMaterials()},
        {"MinProfitMargin", 5.5, "销售合约最低利润率必须在0%~500%之间..", pageMaterials()},
    };
    // Each case breaks one field and expects that rule's message and page.
    for (const auto& c : cases) {
        const QVariant before = row.value(QString::fromUtf8(c.field));
        row.setValue(QString::fromUtf8(c.field), c.value);
        auto [message, page] = check();
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.field;
        EXPECT_EQ(page, c.page) << c.field;
        // Restoring the field keeps the cases independent; otherwise an earlier broken field would
        // fail first in every later case.
        row.setValue(QString::fromUtf8(c.field), before);
    }
    // Values on the edges pass: 0 switches the optional features off.
    for (const char* field : {"qryInterval", "qryRepeatCount", "sysAutoClearNoticeDays", "AutoClearEventDays"})
        row.setValue(QString::fromUtf8(field), 0);
    // qryInterval is then set to 300, its lower edge. The separator ' - ' passes, so separators
    // are trimmed before the '-' rule is applied.
    row.setValue(QStringLiteral("qryInterval"), 300);
    row.setValue(QStringLiteral("MfClassSeparator"), QStringLiteral(" - "));
    EXPECT_EQ(check().first, QString());
}

TEST_F(CoinfoChecksTest, FolderOfCardFilesDiffersFromItsBackup)
{
    // The two folders are compared after trimming and ignoring case: ' /data/Kq ' matches
    // '/DATA/kq'.
    row.setValue(QStringLiteral("KqTxtDir"), QStringLiteral(" /data/Kq "));
    row.setValue(QStringLiteral("KqTxtBakDir"), QStringLiteral("/DATA/kq"));
    EXPECT_EQ(check(), std::make_pair(QStringLiteral("文件存放目录不可和备份目录相同.."), pageAttendance()));
    row.setValue(QStringLiteral("KqTxtBakDir"), QStringLiteral("/data/kq-bak"));
    EXPECT_EQ(check().first, QString());
}

// checkKqTxtFormat returns an empty string when the format is valid, and an empty format passes.
// Each letter group needs its exact count (YYYY, MM, DD, HH, FF, SS). Any other character, a space
// included, is refused, while '*' is accepted. The letters C and J must each appear.
TEST(CoinfoChecks, CardClockFormat)
{
    struct Case {
        const char* format;
        const char* message;
    } cases[] = {
        {"", ""},
        {"JJCCCCYYYYMMDDHHFFSS**", ""},
        {"JJCCCCYYYYMMDDHHFF**", "数据格式设置错误,需要2位秒钟字符SS.."},
        {"JJCCCCYYYYMMDDHHFFSSX", "数据格式设置错误,输入了非格式的字符.."},
        {"JJCCCC YYYYMMDDHHFFSS", "数据格式设置错误,输入了非格式的字符.."},
        {"JJCCCCYYYYYMMDDHHFFSS", "数据格式设置错误,需要4位年份字符YYYY.."},
        {"JJCCCCYYMMDDHHFFSS", "数据格式设置错误,需要4位年份字符YYYY.."},
        {"JJCCCCYYYYMMMDDHHFFSS", "数据格式设置错误,需要2位月份字符MM.."},
        {"JJCCCCYYYYMMDHHFFSS", "数据格式设置错误,需要2位日期字符DD.."},
        {"JJCCCCYYYYMMDDHFFSS", "数据格式设置错误,需要2位小时字符HH.."},
        {"JJCCCCYYYYMMDDHHFFFSS", "数据格式设置错误,需要2位分钟字符FF.."},
        {"JJYYYYMMDDHHFFSS", "数据格式设置错误,缺少卡号字符C.."},
        {"CCCCYYYYMMDDHHFFSS", "数据格式设置错误,缺少机号字符J.."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkKqTxtFormat(QString::fromUtf8(c.format)), QString::fromUtf8(c.message)) << c.format;
}

TEST_F(CoinfoChecksTest, CardMachineRows)
{
    DataSet mach;
    // where 1=2 gives the table's fields with no rows, so the appended row starts empty.
    mach.open(db, QStringLiteral("select * from Kq_Mach where 1=2"));
    mach.append();
    struct Step {
        const char* field;
        QVariant value;
        const char* message;
    } steps[] = {
        {"MachNo", QStringLiteral(" "), "请输入考勤机号码.."},
        {"MachNo", QStringLiteral("01"), "请输入考勤机用途.."},
        {"FType", 1, "请输入考勤机类型.."},
        {"MachModel", 2, ""},
    };
    // The steps fill the row one field at a time, and each step shows the message for the next
    // missing field. The page is set only on a refusal; the last step passes.
    for (const auto& st : steps) {
        mach.setValue(QString::fromUtf8(st.field), st.value);
        prompter.clear();
        QString page;
        bool refused = false;
        try {
            checkCardMachineRow(*session, mach, [&](const QString& p) { page = p; });
        } catch (const Abort&) {
            refused = true;
        }
        EXPECT_EQ(refused ? prompter.lastText() : QString(), QString::fromUtf8(st.message));
        EXPECT_EQ(page, refused ? pageAttendance() : QString());
    }
}

TEST_F(CoinfoChecksTest, HomeCurrencyRestatesRatesInOneTransaction)
{
    db.exec(QStringLiteral("insert into Mf_Cur(CurCode, CurRate) values ('USD', 7), ('HKD', 0.9)"));
    // Rates are restated relative to USD's old rate of 7 and kept to four decimals: HKD 0.9/7 ≈
    // 0.1286, the former home currency 1/7 ≈ 0.1429, and USD becomes 1 with IsFixedCur on.
    propagateHomeCurrency(*session, QStringLiteral("usd")); // codes ignore letter case
    Result r = db.run(QStringLiteral("select CurCode::text, CurRate, IsFixedCur from Mf_Cur order by CurCode"));
    ASSERT_EQ(r.rows(), 3);
    EXPECT_EQ(r.text(0, 0), QStringLiteral("HKD"));
    EXPECT_DOUBLE_EQ(r.value(0, 1).toDouble(), 0.1286);
    EXPECT_FALSE(r.value(0, 2).toBool());
    EXPECT_DOUBLE_EQ(r.value(1, 1).toDouble(), 0.1429); // RMB
    EXPECT_DOUBLE_EQ(r.value(2, 1).toDouble(), 1);      // USD, now the home currency
    EXPECT_TRUE(r.value(2, 2).toBool());
    // A home currency without a rate, or one that no longer exists, cannot restate the others:
    // refused, and nothing changes.
    db.exec(QStringLiteral("insert into Mf_Cur(CurCode, CurRate) values ('XXX', 0)"));
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"XXX", "本位币XXX的汇率为零，无法据此换算其他货币的汇率，请先在货币资料中输入它的汇率.."},
        {"YYY", "错误，在你编辑此文件的时候，货币YYY已经被删除.."},
    };
    // A text snapshot of every currency row, taken before the failing calls, shows that a refusal
    // changes no rate or flag.
    const QString before = QStringLiteral("select string_agg(CurCode || ':' || CurRate || ':' || IsFixedCur, ',' order by CurCode) from Mf_Cur");
    const QString rates = scalar(before).toString();
    for (const auto& c : cases) {
        prompter.clear();
        // runCommand absorbs the Abort, so the test can go on to check that the rows are unchanged
        // and that no transaction is left open.
        runCommand(*session, [&] { propagateHomeCurrency(*session, QString::fromUtf8(c.code)); });
        EXPECT_EQ(prompter.lastText(), QString::fromUtf8(c.message));
        EXPECT_EQ(scalar(before).toString(), rates) << c.code;
        EXPECT_FALSE(db.inTransaction());
    }
}

TEST_F(CoinfoChecksTest, UpdatePathCheck)
{
    kvtest::TempDir dir;
    // checkUpdatePath reports through the prompter without throwing. A blank path, a folder
    // without the expected program file, and a folder that has it each give their own message.
    checkUpdatePath(*session, QStringLiteral("  "));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("未输入升级路径..."));
    checkUpdatePath(*session, dir.path());
    EXPECT_EQ(prompter.lastText(), QStringLiteral("升级路径无效，未能找到文件") + dir.path() + QStringLiteral("/korvane"));
    dir.write(QStringLiteral("korvane"), "binary");
    checkUpdatePath(*session, dir.path());
    EXPECT_EQ(prompter.lastText(), QStringLiteral("升级路径有效..."));
}
