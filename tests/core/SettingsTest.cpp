/*
 * Tests that loadSettings fills session->settings from the one sys_Coinfo row and the Mf_Cur home
 * currency, converting some columns on the way. It also checks that loadSettings returns false
 * with a prompt when there are two home currencies or other than one company row.
 */
#include "core/Settings.h"
#include "support/TestDb.h"

using namespace kv;

namespace {
class SettingsTest : public kvtest::SessionTest {};
} // namespace

TEST_F(SettingsTest, LoadedValuesAreConverted)
{
    db.exec(QStringLiteral("update sys_Coinfo set qryInterval = 1000, maxImageSize = 300, MfClassSeparator = '-', "
                           "MfCodeSeparator = null, UpdatePath = ' /opt/upd ', AllowRiskSQLText = true, SameUserLogMaxCount = 2"));
    ASSERT_TRUE(loadSettings(*session));
    const SysSettings& v = session->settings;
    // The stored 1000 is divided by 86 400 000, the milliseconds in a day.
    EXPECT_DOUBLE_EQ(v.qryInterval, 1000 / 86400000.0);
    // 300 becomes 300 × 1024 = 307 200.
    EXPECT_EQ(v.maxImageSize, 300 * 1024);
    EXPECT_EQ(v.MfClassSeparator, QStringLiteral("-"));
    // A null column gives a null QString.
    EXPECT_EQ(v.MfCodeSeparator, QString());
    // Surrounding spaces are trimmed.
    EXPECT_EQ(v.UpdatePath, QStringLiteral("/opt/upd"));
    EXPECT_TRUE(v.AllowRiskSQLText);
    EXPECT_EQ(v.SameUserLogMaxCount, 2);
    EXPECT_EQ(v.FixedCur, QStringLiteral("RMB"));
    EXPECT_EQ(v.CDesc, QStringLiteral("我的公司"));
    EXPECT_GT(v.CoSid, 0);
}

TEST_F(SettingsTest, HomeCurrencyAndCompanyRowChecks)
{
    // A database from before the schema refused a second home currency or company row.
    db.exec(QStringLiteral("drop index Mf_Cur_OneHomeCurrency"));
    // Without these unique indexes the duplicate rows can be inserted, so what is tested is
    // loadSettings's own counting.
    db.exec(QStringLiteral("drop index sys_Coinfo_OneRow"));
    // No home currency at all is allowed; two are not.
    db.exec(QStringLiteral("update Mf_Cur set IsFixedCur = false"));
    EXPECT_TRUE(loadSettings(*session));
    db.exec(QStringLiteral("insert into Mf_Cur(CurCode, IsFixedCur) values ('USD', true), ('HKD', true)"));
    prompter.clear();
    EXPECT_FALSE(loadSettings(*session));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("系统默认货币设置错误(默认货币数不可大于一)，请联络软件设计员.."));
    // Back to one home currency, so the failures below come only from the company check.
    db.exec(QStringLiteral("update Mf_Cur set IsFixedCur = false where CurCode = 'HKD'"));

    const QString companyMsg = QStringLiteral("系统授权公司信息无效(公司数不为一)，请联络软件设计员..");
    db.exec(QStringLiteral("insert into sys_Coinfo(CoCode, CDesc) values ('X', '第二公司')"));
    EXPECT_FALSE(loadSettings(*session));
    EXPECT_EQ(prompter.lastText(), companyMsg);
    db.exec(QStringLiteral("delete from sys_Coinfo"));
    EXPECT_FALSE(loadSettings(*session));
    EXPECT_EQ(prompter.lastText(), companyMsg);
}
