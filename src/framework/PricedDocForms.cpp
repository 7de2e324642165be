#include "framework/PricedDocForms.h"

#include "core/Services.h"
#include "core/Session.h"
#include "framework/TradeDocs.h"
#include "framework/DBGrid.h"
#include "framework/FieldControls.h"

#include <QtWidgets/QCheckBox>

namespace kv {

TPricedEditForm::TPricedEditForm(Session& s, int code, const QString& autoPriceCaption, int tickRow)
    : TEditBaseForm(s, code), autoPriceCaption_(autoPriceCaption), tickRow_(tickRow)
{
    items()
        .column(QStringLiteral("Sn"), QStringLiteral("序号"), 40).readOnly()
        .column(QStringLiteral("mfSerID"), QStringLiteral("物料"), Lookup::items(), 120)
        .column(QStringLiteral("Qty"), QStringLiteral("数量"), 80)
        .column(QStringLiteral("Up"), QStringLiteral("单价"), 80)
        .column(QStringLiteral("Amt"), QStringLiteral("金额"), 90).readOnly()
        .column(QStringLiteral("Remark"), QStringLiteral("备注"), 160);
}

void TPricedEditForm::FormShow()
{
    if (!isSetUp()) {
        EditBaseDataSet.onFieldChange = [this](DataSet&, const Field& f) {
            if (IsEditing)
                headerChanged(f.name);
        };
        DataSet& it = BaseEditItemDataSet;
        it.addCalcField(QStringLiteral("Amt"), 1);
        // No price, no amount: an empty price is not a price of 0.
        it.onCalcFields = [](DataSet& d) {
            d[QStringLiteral("Amt")] = d[QStringLiteral("Up")].isNull() ? QVariant()
                                                                         : QVariant(d[QStringLiteral("Qty")].asFloat() * d[QStringLiteral("Up")].asFloat());
        };
        it.onFieldChange = [this](DataSet&, const Field& f) {
            if (f.name.compare(QStringLiteral("mfSerID"), Qt::CaseInsensitive) == 0)
                itemChosen();
        };
        setUp();
        BaseEditItemGrid->setColumnFooter(QStringLiteral("Amt"), GridColumn::Sum);
        BaseEditItemGrid->setToolTip(QStringLiteral("总金额超过千万无效..."));
        QWidget* page = headerPage(QString());
        FieldDecl at;
        at.row = tickRow_;
        at.col = 0;
        at.span = 3;
        AutoPrice = new QCheckBox(autoPriceCaption_, page);
        AutoPrice->setObjectName(QStringLiteral("AutoPrice"));
        AutoPrice->setGeometry(binder()->grid().labelRect(at).united(binder()->grid().controlRect(at)));
        connect(AutoPrice, &QCheckBox::toggled, this, [this](bool on) {
            if (!on)
                return;
            runCommand(session(), [&] {
                const QString refusal = autoPriceRefusal();
                if (!refusal.isEmpty()) {
                    AutoPrice->setChecked(false);
                    refuse(refusal);
                }
            });
        });
    }
    AutoPrice->setChecked(false);
    TEditBaseForm::FormShow();
    AutoPrice->setVisible(IsEditing);
}

void TPricedEditForm::EditModifyClick()
{
    TEditBaseForm::EditModifyClick();
    AutoPrice->setVisible(IsEditing);
}

void TPricedEditForm::EditCancelClick()
{
    TEditBaseForm::EditCancelClick();
    if (!IsEditing) {
        AutoPrice->setChecked(false);
        AutoPrice->hide();
    }
}

void TPricedEditForm::EditSaveClick()
{
    TEditBaseForm::EditSaveClick();
    if (SavedOk) {
        AutoPrice->setChecked(false);
        AutoPrice->hide();
    }
}

void TPricedEditForm::BaseEditItemDataSetBeforePost()
{
    TEditBaseForm::BaseEditItemDataSetBeforePost();
    if (BaseEditItemDataSet[QStringLiteral("Up")].asFloat() <= 0)
        refuse(QStringLiteral("请输入有效单价或者删除空行.."));
    if (BaseEditItemDataSet[QStringLiteral("Qty")].asFloat() <= 0)
        refuse(QStringLiteral("请输入有效数量或者删除空行.."));
}

QString TPricedEditForm::autoPriceRefusal()
{
    return EditBaseDataSet[QStringLiteral("Cur")].asString().trimmed().isEmpty() ? QStringLiteral("请先选择结算币种..") : QString();
}

void TPricedEditForm::headerChanged(const QString& field)
{
    if (field.compare(QStringLiteral("Cur"), Qt::CaseInsensitive) == 0 && AutoPrice)
        AutoPrice->setChecked(false);
}

QString TPricedEditForm::actionText() const
{
    return DocActionDataSet.active() && !DocActionDataSet.isEmpty() ? DocActionDataSet.value(QStringLiteral("msgText")).toString().trimmed()
                                                                      : QString();
}

QVariant TPricedEditForm::autoPriceOf(int item)
{
    return newestPrice(session(), PriceSource{QStringLiteral("Sal_CatMain"), QStringLiteral("Sal_CatItem")}, item,
                       EditBaseDataSet[QStringLiteral("Cur")].asString());
}

void TPricedEditForm::checkSaleAction(int actCode, const QString& capMessage)
{
    if (actCode == 12)
        checkAmountCap(session(), module().ItemTblName, BaseDocSid, capMessage);
    if (actCode == 12 || actCode == 24 || actCode == 57)
        checkProfitMargin(session(), module().TblName, module().ItemTblName, BaseDocSid, actionText(), QStringLiteral("此订单空白，确实需要继续"));
}

void TPricedEditForm::itemChosen()
{
    if (!IsEditing || !AutoPrice || !AutoPrice->isChecked() || BaseEditItemDataSet[QStringLiteral("mfSerID")].isNull())
        return;
    const QVariant up = autoPriceOf(BaseEditItemDataSet[QStringLiteral("mfSerID")].asInt());
    if (!up.isNull())
        BaseEditItemDataSet[QStringLiteral("Up")] = up;
}

TFreeCustomerList::TFreeCustomerList(Session& s, int code, const QString& stem, const QString& dateTitle) : TqryBaseForm(s, code)
{
    from(stem + QStringLiteral("Main A left join Mf_Cur C on A.Cur=C.CurCode left join Mf_Loc L on L.LocCode=A.LocCode "
                               "left join (select Mid, sum(Qty*Up) as Amt from ")
         + stem + QStringLiteral("Item group by Mid) B on B.Mid=A.Sid"));
    columns()
        .column(QStringLiteral("A.FDate"), dateTitle, 80)
        .column(QStringLiteral("A.CusName"), QStringLiteral("客户"), 120)
        .column(QStringLiteral("A.LocCode"), QStringLiteral("库存地点"), 70)
        .column(QStringLiteral("L.CDesc as LocName"), QStringLiteral("地点名称"), 90)
        .column(QStringLiteral("A.Cur"), QStringLiteral("币种"), 50)
        .column(QStringLiteral("B.Amt"), QStringLiteral("金额"), 90)
        .column(QStringLiteral("B.Amt*C.CurRate as HomeAmt"), QStringLiteral("本币金额"), 90)
        .column(QStringLiteral("(select CDesc from Mf_Cur where IsFixedCur limit 1) as HomeCur"), QStringLiteral("本币"), 50);
    documentColumns();
    useCodeBox(QStringLiteral("库存地点："), QStringLiteral("select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"), QStringLiteral("A.locCode"));
    useDatePanel(QStringLiteral("A.FDate"), -30);
    sortBy(QStringLiteral("FDate"));
}

TFreeCustomerEditForm::TFreeCustomerEditForm(Session& s, int code, const QString& autoPriceCaption, const QString& dateLabel,
                                             const QString& personField, const QString& personLabel)
    : TPricedEditForm(s, code, autoPriceCaption, 4)
{
    header()
        .field(QStringLiteral("FDate"), dateLabel).at(0, 0)
        .field(QStringLiteral("LocCode"), QStringLiteral("库存地点："), Lookup::changeableLocations()).at(0, 1)
        .field(QStringLiteral("Cur"), QStringLiteral("结算币种："), tradeCurrencies()).at(0, 2)
        .field(QStringLiteral("CusName"), QStringLiteral("客户：")).at(1, 0)
        .field(QStringLiteral("CusContact"), QStringLiteral("联系人：")).at(1, 1)
        .field(QStringLiteral("CusTel"), QStringLiteral("电话：")).at(1, 2)
        .field(QStringLiteral("CusAddress"), QStringLiteral("地址：")).at(2, 0).span(2)
        .field(personField, personLabel).at(2, 2)
        .field(QStringLiteral("FaClass"), QStringLiteral("会计科目："), accountingSubjects()).at(3, 0)
        .field(QStringLiteral("Remark"), QStringLiteral("备注：")).at(3, 1).span(2);
}

void TFreeCustomerEditForm::EditBaseDataSetNewRecord()
{
    EditBaseDataSet[QStringLiteral("Cur")] = session().settings.FixedCur;
    EditBaseDataSet[QStringLiteral("FDate")] = GetServerDate(session());
}

void TFreeCustomerEditForm::saveChecked(const QString& dateMissing)
{
    if (EditBaseDataSet[QStringLiteral("Cur")].asString().trimmed().isEmpty())
        refuse(QStringLiteral("请选择结算币种.."));
    if (EditBaseDataSet[QStringLiteral("FDate")].isNull())
        refuse(dateMissing);
    TPricedEditForm::EditSaveClick();
}

} // namespace kv
