// Currencies (module 100125) and the home currency of the settings seen through their window: a new
// currency and its rate, the home currency that can be neither modified nor deleted (and
// becomes modifiable once the settings chose another), the list without copy, and a currency
// that a partner or a machine class names.
#include "MasterDataFixture.h"

#include "shell/CoinfoChecks.h"

using namespace kv;

namespace {

constexpr int kCurrencies = 100125;

class CurrenciesTest : public kvtest::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(u"insert into Mf_Cur(CurCode, CDesc, CurRate) values ('USD', '美元', 7.1), ('HKD', '港币', 0.91)"_s);
    }
};

} // namespace

TEST_F(CurrenciesTest, ANewCurrencyNeedsAPositiveRateAndIsNeverTheHomeCurrency)
{
    openList(kCurrencies);
    EXPECT_FALSE(list->BaseFormPM_CopyFile->isVisible());
    EXPECT_TRUE(openEdit(u"CurCode"_s, QString(), [&](TEditBaseForm& e) {
        EXPECT_FALSE(e.EditBaseDataSet.value(u"IsFixedCur"_s).toBool());
        EXPECT_FALSE(e.control(u"IsFixedCur"_s)->isEnabled());
        type(e, u"CurCode"_s, u"EUR"_s);
        type(e, u"CDesc"_s, u"欧元"_s);
        for (const char* rate : {"0", "-7.8"}) {
            type(e, u"CurRate"_s, QString::fromUtf8(rate));
            EXPECT_EQ(save(e), u"汇率必须大于零"_s) << rate;
        }
        e.EditBaseDataSet[u"CurRate"_s] = QVariant();
        EXPECT_EQ(save(e), u"汇率必须大于零"_s);
        type(e, u"CurRate"_s, u"7.8"_s);
        type(e, u"CDesc"_s, u"美元"_s);
        EXPECT_EQ(save(e), u"已经有名称为'美元'的货币，不可以重复.."_s);
        type(e, u"CDesc"_s, u"欧元"_s);
        type(e, u"CurCode"_s, u"usd "_s);
        EXPECT_EQ(save(e), u"已经有货币代码为'usd'的记录,不可以重复.."_s);
        type(e, u"CurCode"_s, u"EUR"_s);
        // Marked as the home currency by hand: only the settings make one.
        e.EditBaseDataSet[u"IsFixedCur"_s] = true;
        EXPECT_EQ(save(e), QString());
    }));
    EXPECT_FALSE(scalar(u"select IsFixedCur from Mf_Cur where CurCode = 'EUR'"_s).toBool());
    EXPECT_EQ(count(u"Mf_Cur"_s, u"IsFixedCur"_s), 1);
}

TEST_F(CurrenciesTest, TheHomeCurrencyIsNeitherModifiedNorDeleted)
{
    openList(kCurrencies);
    EXPECT_TRUE(openEdit(u"CurCode"_s, u"RMB"_s, [&](TEditBaseForm& e) {
        prompter.clear();
        e.EditModify->click();
        EXPECT_EQ(prompter.lastText(), u"不能修改本币(默认币种).."_s);
        EXPECT_FALSE(e.IsEditing);
    }));
    EXPECT_EQ(deleteRow(u"CurCode"_s, u"RMB"_s), u"RMB已经被设置为本币(默认货币)，不能删除.."_s);
    EXPECT_EQ(count(u"Mf_Cur"_s, u"CurCode = 'RMB'"_s), 1);
    EXPECT_FALSE(db.inTransaction());

    // The settings choose USD: it is the home currency now, and RMB an ordinary one.
    propagateHomeCurrency(*session, u"USD"_s);
    db.exec(u"update sys_Coinfo set FixedCur = 'USD'"_s);
    list->refreshKeepPos();
    EXPECT_TRUE(openEdit(u"CurCode"_s, u"USD"_s, [&](TEditBaseForm& e) {
        prompter.clear();
        e.EditModify->click();
        EXPECT_EQ(prompter.lastText(), u"不能修改本币(默认币种).."_s);
    }));
    EXPECT_EQ(deleteRow(u"CurCode"_s, u"USD"_s), u"USD已经被设置为本币(默认货币)，不能删除.."_s);
    EXPECT_TRUE(openEdit(u"CurCode"_s, u"RMB"_s, [&](TEditBaseForm& e) {
        e.EditModify->click();
        ASSERT_TRUE(e.IsEditing) << prompter.lastText().toStdString();
        e.EditBaseDataSet[u"Remark"_s] = u"原本位币"_s;
        EXPECT_EQ(save(e), QString());
    }));
    deleteRow(u"CurCode"_s, u"RMB"_s);
    EXPECT_EQ(count(u"Mf_Cur"_s, u"CurCode = 'RMB'"_s), 0);
}

TEST_F(CurrenciesTest, ACurrencyChosenAsHomeCurrencyWhileEditedIsNotSaved)
{
    openList(kCurrencies);
    auto other = newClient();
    EXPECT_TRUE(openEdit(u"CurCode"_s, u"HKD"_s, [&](TEditBaseForm& e) {
        e.EditModify->click();
        ASSERT_TRUE(e.IsEditing);
        type(e, u"CurRate"_s, u"0.95"_s);
        // Meanwhile another client's settings make HKD the home currency.
        propagateHomeCurrency(*other.session, u"HKD"_s);
        other.db->exec(u"update sys_Coinfo set FixedCur = 'HKD'"_s);
        EXPECT_EQ(save(e), u"不能修改本币(默认币种).."_s);
        EXPECT_FALSE(db.inTransaction());
    }));
    EXPECT_DOUBLE_EQ(scalar(u"select CurRate from Mf_Cur where CurCode = 'HKD'"_s).toDouble(), 1);
}

TEST_F(CurrenciesTest, ACurrencyThatAPartnerOrMachineClassNamesIsNotDeleted)
{
    db.exec(u"insert into MF_Unit(UnitCode, CDesc, IsCus, Cur) values ('C005', '永信贸易', true, 'hkd')"_s);
    db.exec(u"insert into Cst_InjMacRate(Code, Name, macSize, dayRate, wHours, curCode) values ('J120', '120吨', 120, 170, 22, 'USD')"_s);
    openList(kCurrencies);
    EXPECT_EQ(deleteRow(u"CurCode"_s, u"HKD"_s), u"错误,此文件已经被模块往来单位的文件在交易币种中引用了,位置:\r\nC005"_s);
    EXPECT_EQ(deleteRow(u"CurCode"_s, u"USD"_s), u"错误,此文件已经被模块注塑机级别的文件在币种中引用了,位置:\r\nJ120"_s);
    EXPECT_EQ(count(u"Mf_Cur"_s), 3);
    db.exec(u"update MF_Unit set Cur = 'RMB'"_s);
    deleteRow(u"CurCode"_s, u"HKD"_s);
    EXPECT_EQ(count(u"Mf_Cur"_s, u"CurCode = 'HKD'"_s), 0);
}
