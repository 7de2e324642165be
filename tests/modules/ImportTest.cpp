// Importing items, partners and code tables from a file through their lists: every row's
// errors listed at once and nothing written while any row has one, duplicates within the file
// and against the table, references that do not exist, the text encodings of .csv files, and
// an exported item list coming back into a database without items.
#include "MasterDataFixture.h"

#include "engine/RecordImport.h"
#include "forms/ReportPrint.h"
#include "reports/Xlsx.h"
#include "security/Rights.h"

#include <QtCore/QFile>
#include <QtCore/QStringEncoder>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTreeWidget>

using namespace kv;

namespace {

class ImportTest : public kvtest::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        session->SysLogGrpCode = u"Admins"_s;
        buildRightsFragments(*session);
    }

    struct Preview {
        bool shown = false, okEnabled = false;
        QStringList rows;        // "line|code|errors" per row
        QString warning;
    };
    // Imports `content` as the file `name` through the list's "导入"; `accept` presses "确定"
    // when it is enabled.  What the preview showed.
    Preview importFile(const QString& name, const QByteArray& content, bool accept = true)
    {
        dir.write(name, content);
        Preview p;
        prompter.clear();
        prompter.answerFile(dir.file(name));
        prompter.answerModal([&](QObject* o) {
            p.shown = true;
            auto* d = static_cast<QDialog*>(o);
            auto* t = d->findChild<QTableWidget*>(u"ImportRows"_s);
            for (int r = 0; t && r < t->rowCount(); ++r)
                p.rows << t->item(r, 0)->text() + u"|"_s + t->item(r, 1)->text() + u"|"_s + t->item(r, 2)->text();
            if (auto* w = d->findChild<QLabel*>(u"ImportWarning"_s))
                p.warning = w->text();
            p.okEnabled = d->findChild<QPushButton*>(u"OkButton"_s)->isEnabled();
            return int(accept && p.okEnabled ? QDialog::Accepted : QDialog::Rejected);
        });
        EXPECT_TRUE(list->BaseFormPM_Import->isVisible());
        list->BaseFormPM_Import->trigger();
        return p;
    }
    static QByteArray utf8(const QString& s) { return s.toUtf8(); }
    static QString q(const char* s) { return QString::fromUtf8(s); }

    kvtest::TempDir dir;
};

// ---------------------------------------------------------------- good rows

TEST_F(ImportTest, GoodRowsAreAllImportedAsSavedNewRecordsWithOneLogEntry)
{
    openList(200120);
    // Titles by the list's captions or by field names, in any case; a column not known is
    // told and left out; the byte-order mark is not part of the first title.
    const Preview p = importFile(u"单位.csv"_s, QByteArray("\xEF\xBB\xBF") + utf8(u"单位代码,cdesc,Remark,颜色\r\nPCS,个,\"件, 个\",红\r\n\r\nKG , 千克 ,,\r\n"_s));
    ASSERT_TRUE(p.shown) << prompter.texts().join(u" | "_s).toStdString();
    EXPECT_EQ(p.rows, (QStringList{u"2|PCS|"_s, u"4|KG|"_s}));
    EXPECT_EQ(p.warning, u"警告：以下列无法识别，不会导入：颜色"_s);
    EXPECT_EQ(prompter.lastText(), u"已成功导入2条记录.."_s);
    Result r = db.run(u"select UomCode::text, CDesc, Remark, docStatus, CrBy, CrDate is not null, docNum, docHis from Mf_Uom order by Sid"_s);
    ASSERT_EQ(r.rows(), 2);
    EXPECT_EQ(r.text(0, 0), u"PCS"_s);
    EXPECT_EQ(r.text(0, 2), u"件, 个"_s);
    EXPECT_EQ(r.text(1, 0), u"KG"_s);   // blanks around values are dropped
    EXPECT_EQ(r.text(1, 1), u"千克"_s);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.value(i, 3).toInt(), 1);
        EXPECT_EQ(r.text(i, 4), session->SysLogUserCode);
        EXPECT_TRUE(r.value(i, 5).toBool());
        EXPECT_FALSE(r.text(i, 6).trimmed().isEmpty());
        EXPECT_TRUE(r.text(i, 7).contains(u"导入"_s)) << r.text(i, 7).toStdString();
    }
    EXPECT_NE(r.text(0, 6), r.text(1, 6));
    EXPECT_EQ(scalar(u"select count(*) from sys_Eventlog where ModCode = 200120 and EvtCode = 'Ins' and CDesc = '导入单位.csv，共2行'"_s).toInt(), 1);
    // The list shows them.
    QStringList shown = listed(u"UomCode"_s);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{u"KG"_s, u"PCS"_s}));
}

// Each list that offers the import writes a good row with its module's defaults and what a
// new record of it brings along.
TEST_F(ImportTest, EveryCodeTableAndThePartnersImportAGoodRow)
{
    db.exec(u"insert into zlDept(Code, Name) values ('D1', '生产部')"_s);
    struct Case {
        int code;
        const char* table;
        const char* csv;
        const char* stored;   // a select-list over the one row, compared as text
        const char* expected;
    };
    const Case cases[] = {
        {200120, "Mf_Uom", "UomCode,CDesc\nPCS,个\n", "UomCode || CDesc", "PCS个"},
        {200185, "Mf_UnitGroup", "UGCode,CDesc\nG1,华南\n", "UGCode || CDesc", "G1华南"},
        {200160, "Mf_Material", "MatCode,CDesc\nABS,塑料\n", "MatCode || CDesc", "ABS塑料"},
        {200170, "Mf_Color", "ColCode,CDesc\nR,红\n", "ColCode || CDesc", "R红"},
        {200180, "Mf_PayTerm", "PTCode,CDesc,PayDays\nM30,月结,30\n", "PTCode || CDesc || PayDays", "M30月结30"},
        {100126, "Fa_Class", "FaCode,CDesc\n1001,现金\n", "FaCode || CDesc", "1001现金"},
        // A new currency is never the home currency, whatever the file says.
        {100125, "Mf_Cur", "CurCode,CDesc,CurRate,IsFixedCur\nUSD,美元,7.1,是\n", "CurCode || CDesc || CurRate::float8 || IsFixedCur", "USD美元7.1false"},
        // A machine class charges in the home currency unless the file names another.
        {200210, "Cst_InjMacRate", "Code,Name,macSize,dayRate,wHours\nM80,80吨,80,900,22\n", "Code || Name || macSize::float8 || curCode", "M8080吨80RMB"},
        {200140, "Mf_Loc", "地点代码,地点名称,DeptCode,Type\nW1,原料仓,D1,0\n", "LocCode || CDesc || DeptCode || Type || IsFrozen", "W1原料仓D10false"},
        // A partner is a customer in the home currency; only vendors stay certified.
        {200190, "MF_Unit", "单位代码,单位名称,合格供应商\nC01,甲公司,是\n", "UnitCode || CDesc || Status || IsCus || IsCertVen || Cur", "C01甲公司0truefalseRMB"},
    };
    session->settings.FixedCur = u"RMB"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        db.exec(u"delete from "_s + q(c.table) + u" where docStatus is distinct from 7"_s);
        openList(c.code);
        const Preview p = importFile(u"导入.csv"_s, utf8(q(c.csv)));
        ASSERT_TRUE(p.shown) << prompter.texts().join(u" | "_s).toStdString();
        EXPECT_TRUE(p.okEnabled) << p.rows.join(u"\n"_s).toStdString();
        EXPECT_TRUE(p.warning.isEmpty()) << p.warning.toStdString();
        EXPECT_EQ(scalar(u"select "_s + q(c.stored) + u" from "_s + q(c.table) + u" where docStatus = 1"_s).toString(), q(c.expected));
        list->close();
        list = nullptr;
    }
    // Every user has a right row, all flags off, on the imported location.
    EXPECT_GT(count(u"Sys_AuthorizeLoc"_s, u"LocCode = 'W1'"_s), 0);
    EXPECT_EQ(count(u"Sys_AuthorizeLoc"_s, u"LocCode = 'W1' and (Acs or Ins)"_s), 0);
}

// ---------------------------------------------------------------- errors

TEST_F(ImportTest, EveryRowsErrorsAreListedAndNothingIsWritten)
{
    openList(200180);
    const Preview p = importFile(u"付款.csv"_s, utf8(u"付款方式代码,付款方式名称,结算天数,备注\n"
                                                       ",,,只有备注\n"  // no code, no name, no days
                                                       "M30,月结30天,30\n"
                                                       "X1,现金,abc\n" // not a number
                                                       "X2,预付,-1\n"
                                                       "X3,半月,15.5\n"        // days are whole
                                                       "X45678901234,过长,10\n"_s)); // the code column holds 10
    ASSERT_TRUE(p.shown);
    EXPECT_FALSE(p.okEnabled);
    ASSERT_EQ(p.rows.size(), 6);
    EXPECT_EQ(p.rows[0], u"2||代码不可以为空；名称不可以为空；请输入结算天数.."_s);
    EXPECT_EQ(p.rows[1], u"3|M30|"_s);
    EXPECT_EQ(p.rows[2], u"4|X1|'结算天数'的值'abc'无效..；请输入结算天数.."_s);
    EXPECT_EQ(p.rows[3], u"5|X2|请输入结算天数.."_s);
    EXPECT_EQ(p.rows[4], u"6|X3|'结算天数'的值'15.5'无效..；请输入结算天数.."_s);
    EXPECT_EQ(p.rows[5], u"7|X45678901234|代码不可以超过10个字符.."_s);
    EXPECT_EQ(count(u"Mf_PayTerm"_s), 0);
    EXPECT_EQ(count(u"sys_Eventlog"_s, u"ModCode = 200180"_s), 0);
    EXPECT_FALSE(db.inTransaction());

    // A file that is no workbook is told by its name.
    dir.write(u"坏.xlsx"_s, "not a zip");
    prompter.clear();
    prompter.answerFile(dir.file(u"坏.xlsx"_s));
    list->BaseFormPM_Import->trigger();
    EXPECT_TRUE(prompter.lastText().startsWith(u"无法读取文件"_s + dir.file(u"坏.xlsx"_s))) << prompter.lastText().toStdString();
    EXPECT_EQ(count(u"Mf_PayTerm"_s), 0);

    // Straight through the importer with the commit asked for: still nothing.
    SheetTable t = parseCsv(u"PTCode,CDesc,PayDays\nM30,月结30天,30\nX2,预付,-1\n"_s);
    const ImportResult r = importRecords(*session, 200180, t, {}, u"付款.csv"_s, true);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.errorRows(), 1);
    EXPECT_EQ(count(u"Mf_PayTerm"_s), 0);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(ImportTest, AnImportStoppedHalfwayWritesNothing)
{
    openList(200180);
    SheetTable t = parseCsv(u"PTCode,CDesc,PayDays\nM30,月结30天,30\nM60,月结60天,60\nM90,月结90天,90\n"_s);
    std::vector<std::pair<int, int>> heard;
    // Stopped after the second row has been written inside the import's transaction.
    const ImportResult r = importRecords(*session, 200180, t, {}, u"付款.csv"_s, true, [&](int done, int total) {
        heard.emplace_back(done, total);
        return done < 2;
    });
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.written);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}), heard);
    EXPECT_EQ(count(u"Mf_PayTerm"_s), 0);
    EXPECT_EQ(count(u"sys_Eventlog"_s, u"ModCode = 200180"_s), 0);
    EXPECT_FALSE(db.inTransaction());

    // Let through, it hears of the end as well.
    heard.clear();
    const ImportResult all = importRecords(*session, 200180, t, {}, u"付款.csv"_s, true, [&](int done, int total) {
        heard.emplace_back(done, total);
        return true;
    });
    EXPECT_TRUE(all.written);
    EXPECT_EQ(heard.back(), std::make_pair(3, 3));
    EXPECT_EQ(count(u"Mf_PayTerm"_s), 3);
}

TEST_F(ImportTest, DuplicatesWithinTheFileAndAgainstTheTable)
{
    db.exec(u"insert into Mf_Uom(UomCode, CDesc) values ('PCS', '个')"_s);
    openList(200120);
    // Codes compare ignoring case and blanks; names as the edit window compares them.
    const Preview p = importFile(u"单位.csv"_s, utf8(u"UomCode,CDesc\n pcs ,件\nBOX,箱\nbox,盒\nSET,个\nKG,箱\n"_s));
    ASSERT_TRUE(p.shown);
    EXPECT_FALSE(p.okEnabled);
    const QString key = u"已经有"_s + scalar(u"select KeyFldCDesc from sys_ModList where ModCode = 200120"_s).toString().trimmed() + u"为"_s;
    EXPECT_EQ(p.rows, (QStringList{u"2|pcs|"_s + key + u"'pcs'的记录,不可以重复.."_s, u"3|BOX|"_s,
                                   u"4|box|"_s + key + u"'box'的记录,不可以重复.."_s, u"5|SET|已经有名称为'个'的计量单位，不可以重复.."_s,
                                   u"6|KG|已经有名称为'箱'的计量单位，不可以重复.."_s}));
    EXPECT_EQ(count(u"Mf_Uom"_s), 1);

    // Items: name and 规格, the bar code, and the whole code.
    db.exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) values ('A', 'A', '', 0, 0, '原料')"_s);
    db.exec(u"insert into Mf_ItemMast(SerCode, UpCode, CurCode, serType, mfClass, CDesc, Spec, BarCode, BasUom, EngUom, EngUomRate, PrUom, PrUomRate, Type) "
            "values ('A0001', 'A', '0001', 0, 'A', '螺丝', 'M3', '690001', 'PCS', 'PCS', 1, 'PCS', 1, 2)"_s);
    session->settings.MfRepCheckRate = 0;
    list->close();
    list = nullptr;
    openList(200240);
    const Preview items = importFile(u"物料.csv"_s, utf8(u"物料编码,名称,规格,条形码,库存单位\n"
                                                           "A0002,螺母,M3,,PCS\n"
                                                           "A0003,螺母,M3,,PCS\n"     // as the row before
                                                           "A0004,垫片,,690001,PCS\n" // the bar code of the table's item
                                                           "a0001,销钉,,,PCS\n"_s));  // the table's code
    ASSERT_TRUE(items.shown);
    const QString itemKey = u"已经有"_s + scalar(u"select KeyFldCDesc from sys_ModList where ModCode = 200240"_s).toString().trimmed() + u"为"_s;
    EXPECT_EQ(items.rows, (QStringList{u"2|A0002|"_s, u"3|A0003|已经有物料和当前物料名称、规格都相同,请检查.."_s, u"4|A0004|该条形码已经在使用中,不可重复.."_s,
                                       u"5|A0001|"_s + itemKey + u"'A0001'的记录,不可以重复.."_s}));
    EXPECT_EQ(count(u"Mf_ItemMast"_s), 1);
}

TEST_F(ImportTest, ReferencesThatDoNotExist)
{
    db.exec(u"insert into Mf_Uom(UomCode, CDesc) values ('PCS', '个')"_s);
    db.exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) values ('A', 'A', '', 0, 0, '原料')"_s);
    session->settings.MfCodeSeparator = u"-"_s;
    session->settings.MfCodeLen = 3;
    openList(200240);
    const Preview p = importFile(u"物料.csv"_s, utf8(u"UpCode,CurCode,名称,库存单位\n"
                                                       "A,,螺丝,PCS\n"   // numbered, units filled from the stock unit
                                                       "A,,螺母,XX\n"    // a unit that is not there
                                                       "Z,,垫片,PCS\n"_s)); // a class that is not there
    ASSERT_TRUE(p.shown);
    EXPECT_EQ(p.rows, (QStringList{u"2|A-001|"_s, u"3|A-002|库存单位'XX'不存在..；工程单位'XX'不存在..；采购单位'XX'不存在.."_s,
                                   u"4|Z-|类别'Z'不存在..；当前编码不可以为空..；请选择物料类别.."_s}));
    EXPECT_EQ(count(u"MF_ItemMast"_s), 0);

    // The partners' group, payment term and currency.
    list->close();
    list = nullptr;
    openList(200190);
    const Preview q = importFile(u"单位.csv"_s, utf8(u"单位代码,单位名称,UnitGroup,PayTerm,Cur\nC01,甲公司,G9,P9,USD\n"_s));
    ASSERT_TRUE(q.shown);
    EXPECT_EQ(q.rows, (QStringList{u"2|C01|组别'G9'不存在..；付款方式'P9'不存在..；币种'USD'不存在.."_s}));
    EXPECT_EQ(count(u"MF_Unit"_s, u"UnitCode = 'C01'"_s), 0);
}

// ---------------------------------------------------------------- encodings

TEST_F(ImportTest, CsvInUtf8AndInGb18030)
{
    const QString text = u"颜色代码,颜色名称\nR,红色\nG,绿色\n"_s;
    QStringEncoder gb("GB18030");
    ASSERT_TRUE(gb.isValid());
    const QByteArray national = gb.encode(text);
    ASSERT_NE(national, text.toUtf8());
    // The text comes back alike from either encoding, with or without the mark.
    for (const QByteArray& bytes : std::vector<QByteArray>{text.toUtf8(), QByteArray("\xEF\xBB\xBF") + text.toUtf8(), national})
        EXPECT_EQ(decodeText(bytes), text);

    openList(200170);
    const Preview p = importFile(u"颜色.csv"_s, national);
    ASSERT_TRUE(p.shown);
    EXPECT_TRUE(p.okEnabled);
    EXPECT_EQ(scalar(u"select string_agg(ColCode || '=' || CDesc, ',' order by ColCode) from Mf_Color"_s).toString(), u"G=绿色,R=红色"_s);
}

// ---------------------------------------------------------------- round trip

TEST_F(ImportTest, AnExportedItemListComesBackIntoADatabaseWithoutItems)
{
    session->settings.MfCodeSeparator = u"-"_s;
    session->settings.MfCodeLen = 4;
    db.exec(u"insert into Mf_Uom(UomCode, CDesc) values ('PCS', '个'), ('KG', '千克')"_s);
    db.exec(u"insert into MF_ItemClass(SerCode, CurCode, UpCode, CurLevel, SerType, CDesc) values "
            "('A', 'A', '', 0, 0, '原料'), ('A-01', '01', 'A', 1, 0, '塑胶'), ('S', 'S', '', 0, 1, '专用')"_s);
    db.exec(u"insert into Mf_ItemMast(SerCode, UpCode, CurCode, serType, mfClass, CDesc, Model, Spec, BasUom, EngUom, EngUomRate, PrUom, PrUomRate, Type, PlanType, PlanDay) values "
            "('A-01-0001', 'A-01', '0001', 0, 'A-01', '螺丝', 'M3', '10mm', 'PCS', 'PCS', 1, 'KG', 0.5, 2, 0, 7), "
            "('A-01-0002', 'A-01', '0002', 0, 'A-01', '螺母', null, 'M3', 'PCS', 'PCS', 1, 'PCS', 1, 1, 1, 3), "
            "('S-0001', 'S', '0001', 1, 'A-01', '外壳', null, null, 'KG', 'KG', 1, 'KG', 1, 0, 0, 0)"_s);
    openList(200240);
    list->BaseTreeView->setCurrentItem(list->BaseTreeView->topLevelItem(0));
    list->refreshKeepPos();
    ASSERT_EQ(list->BaseFormDataSet.recordCount(), 3);
    const QString file = dir.file(u"物料.xlsx"_s);
    session->canCopyGridData = true;
    prompter.answerFile(file);
    runCommand(*session, [&] { list->BaseFormPM_Export->trigger(); });
    ASSERT_TRUE(QFile::exists(file)) << prompter.texts().join(u" | "_s).toStdString();
    const QString before = scalar(u"select string_agg(SerCode || '|' || CDesc || '|' || coalesce(Model, '') || '|' || coalesce(Spec, '') || '|' || "
                                  "BasUom || '|' || PrUom || '|' || PrUomRate || '|' || Type || '|' || PlanType || '|' || serType || '|' || mfClass, ',' order by SerCode) "
                                  "from Mf_ItemMast"_s)
                               .toString();

    db.exec(u"delete from Mf_ItemMast"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Preview p = importFile(u"物料.xlsx"_s, f.readAll());
    ASSERT_TRUE(p.shown) << prompter.texts().join(u" | "_s).toStdString();
    EXPECT_TRUE(p.okEnabled) << p.rows.join(u"\n"_s).toStdString();
    EXPECT_TRUE(p.warning.isEmpty()) << p.warning.toStdString();
    const QString after = scalar(u"select string_agg(SerCode || '|' || CDesc || '|' || coalesce(Model, '') || '|' || coalesce(Spec, '') || '|' || "
                                 "BasUom || '|' || PrUom || '|' || PrUomRate || '|' || Type || '|' || PlanType || '|' || serType || '|' || mfClass, ',' order by SerCode) "
                                 "from Mf_ItemMast"_s)
                              .toString();
    EXPECT_EQ(after, before);
}

} // namespace
