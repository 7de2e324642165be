// The code tables with only a code and a name (units, partner groups, materials,
// colours, accounting subjects) and those with a few more columns (payment terms, machine
// classes): the checks of every save in their order with their texts, codes compared ignoring
// case and blanks (also when another client saves the same code at the same moment), the code
// fixed once saved, and their deletes.
#include "MasterDataFixture.h"

#include <chrono>
#include <thread>

using namespace kv;

namespace {

struct Table {
    int code;
    const char* table;
    const char* codeField;
    const char* nameField;
    const char* keyTitle;   // the registry's name of the code
    const char* nameEnding; // "的…，不可以重复.."
    std::vector<std::pair<const char*, const char*>> extra; // other boxes a valid record needs
};

const std::vector<Table>& tables()
{
    static const std::vector<Table> t = {
        {200120, "Mf_Uom", "UomCode", "CDesc", "计量单位代码", "的计量单位，不可以重复..", {}},
        {200185, "Mf_UnitGroup", "UGCode", "CDesc", "组别代码", "的组别，不可以重复..", {}},
        {200160, "Mf_Material", "MatCode", "CDesc", "材质代码", "的材质，不可以重复..", {}},
        {200170, "Mf_Color", "ColCode", "CDesc", "颜色代码", "的颜色，不可以重复..", {}},
        {200180, "Mf_PayTerm", "PTCode", "CDesc", "付款方式代码", "的付款方式，不可以重复..", {{"PayDays", "30"}}},
        {100126, "Fa_Class", "FaCode", "CDesc", "科目代码", "的会计科目，不可以重复..", {}},
        {200210, "Cst_InjMacRate", "Code", "Name", "级别代码", "的级别，不可以重复..", {{"macSize", "120"}, {"dayRate", "1200"}, {"wHours", "22"}}},
    };
    return t;
}

QString q(const char* s) { return QString::fromUtf8(s); }

class CodeTablesTest : public kvtest::MasterDataTest {
protected:
    // One row in the table: code AB1, name 旧名称 (and tonnage 80 for machine classes).
    void seedRow(const Table& t)
    {
        QString cols = q(t.codeField) + u","_s + q(t.nameField), values = u"'AB1','旧名称'"_s;
        if (q(t.table) == u"Cst_InjMacRate"_s) {
            cols += u",macSize,dayRate,wHours,curCode"_s;
            values += u",80,900,22,'RMB'"_s;
        }
        if (q(t.table) == u"Mf_PayTerm"_s) {
            cols += u",PayDays"_s;
            values += u",0"_s;
        }
        db.exec(u"insert into "_s + q(t.table) + u"("_s + cols + u") values ("_s + values + u")"_s);
    }
};

} // namespace

TEST_F(CodeTablesTest, EverySaveChecksCodeAndNameAndTheirUniqueness)
{
    for (const Table& t : tables()) {
        SCOPED_TRACE(t.table);
        seedRow(t);
        openList(t.code);
        const QString codeField = q(t.codeField), nameField = q(t.nameField);
        EXPECT_TRUE(openEdit(codeField, QString(), [&](TEditBaseForm& e) {
            EXPECT_FALSE(readOnly(e, codeField));
            for (const auto& [f, v] : t.extra)
                type(e, q(f), q(v));
            struct Case {
                QString code, name, refusal;
            } cases[] = {
                {u"   "_s, u"新名称"_s, u"代码不可以为空"_s},
                {u"NEW1"_s, u"  "_s, u"名称不可以为空"_s},
                // The name as another row has it (blanks around it do not count).
                {u"NEW1"_s, u" 旧名称 "_s, u"已经有名称为'旧名称'"_s + q(t.nameEnding)},
                // The code of another row in other letters and with blanks.
                {u" ab1 "_s, u"新名称"_s, u"已经有"_s + q(t.keyTitle) + u"为'ab1'的记录,不可以重复.."_s},
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(c.refusal.toStdString());
                type(e, codeField, c.code);
                type(e, nameField, c.name);
                EXPECT_EQ(save(e), c.refusal);
                EXPECT_TRUE(e.IsEditing);
                EXPECT_FALSE(db.inTransaction());
            }
            EXPECT_EQ(count(q(t.table)), 1);
            type(e, codeField, u" new1 "_s);
            type(e, nameField, u" 新名称 "_s);
            EXPECT_EQ(save(e), QString());
            // Saved: the code is fixed, also when the record is modified.
            EXPECT_TRUE(readOnly(e, codeField));
            e.EditModify->click();
            ASSERT_TRUE(e.IsEditing) << prompter.lastText().toStdString();
            EXPECT_TRUE(readOnly(e, codeField));
            EXPECT_FALSE(readOnly(e, nameField));
            // Its own name is no duplicate; another row's is.
            EXPECT_EQ(save(e), QString());
            e.EditModify->click();
            type(e, nameField, u"旧名称"_s);
            EXPECT_EQ(save(e), u"已经有名称为'旧名称'"_s + q(t.nameEnding));
            type(e, nameField, u"新名称二"_s);
            EXPECT_EQ(save(e), QString());
        }));
        // Kept without the blanks, as typed otherwise.
        EXPECT_EQ(scalar(u"select "_s + codeField + u"::text || '|' || "_s + nameField + u" from "_s + q(t.table) + u" where "_s + codeField
                         + u" <> 'AB1'"_s)
                      .toString(),
                  u"new1|新名称二"_s);
        // The list shows the status and the audit columns after the table's own.
        const QStringList titles = columnTitles();
        EXPECT_TRUE(titles.contains(u"文件状态"_s));
        EXPECT_TRUE(titles.contains(u"编辑人"_s));
        list->close();
        list = nullptr;
    }
}

TEST_F(CodeTablesTest, ACodeSavedByAnotherClientAtTheSameMomentIsRefusedWithTheSameText)
{
    for (const Table& t : tables()) {
        SCOPED_TRACE(t.table);
        openList(t.code);
        const QString codeField = q(t.codeField), nameField = q(t.nameField);
        auto other = connect();
        EXPECT_TRUE(openEdit(codeField, QString(), [&](TEditBaseForm& e) {
            for (const auto& [f, v] : t.extra)
                type(e, q(f), q(v));
            type(e, codeField, u"Dup1"_s);
            type(e, nameField, u"本窗口"_s);
            // The other client has written the same code, in other letters and with blanks,
            // and commits while this save waits for it: the check before the save could not
            // see it, the table's unique index refuses the second.
            other->begin();
            QString cols = codeField + u","_s + nameField, values = u"' DUP1 ','另一客户端'"_s;
            if (q(t.table) == u"Cst_InjMacRate"_s) {
                cols += u",macSize,dayRate,wHours,curCode"_s;
                values += u",999,1,1,'RMB'"_s;
            }
            other->exec(u"insert into "_s + q(t.table) + u"("_s + cols + u") values ("_s + values + u")"_s);
            std::thread commit([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                other->commit();
            });
            const QString refusal = save(e);
            commit.join();
            EXPECT_EQ(refusal, u"已经有"_s + q(t.keyTitle) + u"为'Dup1'的记录,不可以重复.."_s);
            EXPECT_TRUE(e.IsEditing);
            EXPECT_FALSE(db.inTransaction());
            // Nothing of this save was written.
            EXPECT_EQ(count(q(t.table)), 1);
            EXPECT_EQ(count(u"Sys_EventLog"_s, u"ModCode = ? and EvtCode = 'Ins'"_s, {t.code}), 0);
            // Another code goes through, its history telling of one creation.
            type(e, codeField, u"Dup2"_s);
            EXPECT_EQ(save(e), QString());
            EXPECT_EQ(e.EditBaseDataSet.value(u"docHis"_s).toString().count(u"新增"_s), 1);
        }));
        EXPECT_EQ(count(q(t.table)), 2);
        list->close();
        list = nullptr;
    }
}

TEST_F(CodeTablesTest, ANameSavedByAnotherClientAtTheSameMomentIsRefusedWithTheNameText)
{
    const Table& t = tables().front(); // units of measure
    openList(t.code);
    auto other = connect();
    EXPECT_TRUE(openEdit(u"UomCode"_s, QString(), [&](TEditBaseForm& e) {
        type(e, u"UomCode"_s, u"KG"_s);
        type(e, u"CDesc"_s, u"公斤"_s);
        other->begin();
        other->exec(u"insert into Mf_Uom(UomCode, CDesc) values ('KGS', '公斤 ')"_s);
        std::thread commit([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other->commit();
        });
        const QString refusal = save(e);
        commit.join();
        EXPECT_EQ(refusal, u"已经有名称为'公斤'的计量单位，不可以重复.."_s);
        EXPECT_EQ(count(u"Mf_Uom"_s), 1);
    }));
}

TEST_F(CodeTablesTest, ACodeLongerThanItsColumnIsRefusedBeforeTheSave)
{
    openList(200160); // materials: 10 characters
    EXPECT_TRUE(openEdit(u"MatCode"_s, QString(), [&](TEditBaseForm& e) {
        e.EditBaseDataSet[u"MatCode"_s] = u"ABCDEFGHIJK"_s;
        type(e, u"CDesc"_s, u"长代码"_s);
        EXPECT_EQ(save(e), u"代码不可以超过10个字符.."_s);
        EXPECT_EQ(qobject_cast<QLineEdit*>(e.control(u"MatCode"_s))->maxLength(), 10);
    }));
    EXPECT_EQ(count(u"Mf_Material"_s), 0);
}

TEST_F(CodeTablesTest, PaymentTermsNeedTheirSettlementDays)
{
    openList(200180);
    EXPECT_TRUE(openEdit(u"PTCode"_s, QString(), [&](TEditBaseForm& e) {
        type(e, u"PTCode"_s, u"N30"_s);
        type(e, u"CDesc"_s, u"月结30天"_s);
        EXPECT_EQ(save(e), u"请输入结算天数.."_s);
        type(e, u"PayDays"_s, u"-1"_s);
        EXPECT_EQ(save(e), u"请输入结算天数.."_s);
        type(e, u"PayDays"_s, u"0"_s);
        EXPECT_EQ(save(e), QString());
    }));
    EXPECT_EQ(scalar(u"select PayDays from Mf_PayTerm where PTCode = 'n30'"_s).toInt(), 0);
}

TEST_F(CodeTablesTest, MachineClassesCheckTonnageRateCurrencyAndHoursInOrder)
{
    db.exec(u"insert into Cst_InjMacRate(Code, Name, macSize, dayRate, wHours, curCode) values ('J120', '120吨', 120, 1200, 22, 'RMB')"_s);
    openList(200210);
    EXPECT_TRUE(openEdit(u"Code"_s, QString(), [&](TEditBaseForm& e) {
        // A new class charges in the home currency.
        EXPECT_EQ(e.EditBaseDataSet.value(u"curCode"_s).toString(), u"RMB"_s);
        type(e, u"Code"_s, u"J160"_s);
        type(e, u"Name"_s, u"160吨"_s);
        struct Case {
            const char *size, *rate, *cur, *hours;
            QString refusal;
        } cases[] = {
            {"0", "1500", "RMB", "22", u"吨位不可以为空"_s},
            {"160", "0", "RMB", "22", u"资费不可以为空"_s},
            {"160", "1500", "", "22", u"请选择币种"_s},
            {"160", "1500", "RMB", "0", u"计费工时必需在0~24之间.."_s},
            {"160", "1500", "RMB", "24.5", u"计费工时必需在0~24之间.."_s},
            {"160", "1500", "RMB", "-1", u"计费工时必需在0~24之间.."_s},
            {"120", "1500", "RMB", "24", u"已经有吨位为'120'的级别，不可以重复.."_s},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.refusal.toStdString());
            type(e, u"macSize"_s, q(c.size));
            type(e, u"dayRate"_s, q(c.rate));
            if (*c.cur)
                e.EditBaseDataSet[u"curCode"_s] = q(c.cur);
            else
                e.EditBaseDataSet[u"curCode"_s] = QVariant();
            type(e, u"wHours"_s, q(c.hours));
            EXPECT_EQ(save(e), c.refusal);
        }
        // The name's uniqueness comes before the tonnage's.
        type(e, u"Name"_s, u"120吨"_s);
        EXPECT_EQ(save(e), u"已经有名称为'120吨'的级别，不可以重复.."_s);
        type(e, u"Name"_s, u"160吨"_s);
        type(e, u"macSize"_s, u"160"_s);
        // 24 charged hours are a whole day: accepted.
        EXPECT_EQ(save(e), QString());
    }));
    EXPECT_EQ(scalar(u"select wHours from Cst_InjMacRate where Code = 'J160'"_s).toDouble(), 24);
    // The list orders the classes by tonnage.
    list->refreshKeepPos();
    EXPECT_EQ(listed(u"Code"_s), (QStringList{u"J120"_s, u"J160"_s}));
}

TEST_F(CodeTablesTest, ASubjectThatANumberingRuleNamesIsNotDeleted)
{
    db.exec(u"insert into Fa_Class(FaCode, CDesc) values ('1122', '应收账款'), ('6602', '管理费用')"_s);
    db.exec(u"insert into sys_docNum(ModCode, CDesc, DocNumStr, FaClass) values (900110, '收款单', 'SK:SN', '1122')"_s);
    openList(100126);
    EXPECT_EQ(deleteRow(u"FaCode"_s, u"1122"_s), u"错误,此会计科目已被文件编号设置..收款单(900110)..在默认会计科目中引用,不可删除.."_s);
    EXPECT_EQ(count(u"Fa_Class"_s, u"FaCode = '1122'"_s), 1);
    EXPECT_FALSE(db.inTransaction());
    deleteRow(u"FaCode"_s, u"6602"_s);
    EXPECT_EQ(count(u"Fa_Class"_s, u"FaCode = '6602'"_s), 0);
    EXPECT_EQ(list->BaseFormDataSet.recordCount(), 1);
}

TEST_F(CodeTablesTest, AGroupOrTermThatAPartnerNamesIsNotDeleted)
{
    db.exec(u"insert into Mf_UnitGroup(UGCode, CDesc) values ('G01', '华南客户'), ('G02', '华东客户')"_s);
    db.exec(u"insert into MF_Unit(UnitCode, CDesc, UnitGroup, IsCus, docNum) values ('C001', '华辉电子', 'g01', true, 'DW00001')"_s);
    openList(200185);
    EXPECT_EQ(deleteRow(u"UGCode"_s, u"G01"_s), u"错误,此文件已经被模块往来单位的文件在组别中引用了,位置:\r\nC001"_s);
    EXPECT_EQ(count(u"Mf_UnitGroup"_s), 2);
    deleteRow(u"UGCode"_s, u"G02"_s);
    EXPECT_EQ(count(u"Mf_UnitGroup"_s), 1);
    // Once the partner moved to another group, its old one goes.
    db.exec(u"update MF_Unit set UnitGroup = null"_s);
    deleteRow(u"UGCode"_s, u"G01"_s);
    EXPECT_EQ(count(u"Mf_UnitGroup"_s), 0);
}
