// Quotations (module 300100): a priced offer to a customer of the same shape as a customer
// order, which nothing refers to.  It has no customer order number and no accounting subject,
// but a freight that is added to the rows' amount for the total.
#include "forms/ModuleKit.h"
#include "forms/FieldControls.h"
#include "forms/PricedDocForms.h"
#include "engine/TradeDocs.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace kv {
namespace {

constexpr int kQuotations = 300100;

const PricedDoc kQuotation{u"Sal_QuoMain"_s, u"Sal_QuoItem"_s, u"销售报价成本查看"_s};

class TfrmSal_Quo : public TPricedDocList {
public:
    TfrmSal_Quo(Session& s, int code) : TPricedDocList(s, code, kQuotation)
    {
        customerColumns();
        amountColumns();
        columns()
            .column(u"A.freight"_s, u"运费"_s, 80)
            .column(u"coalesce(B.Amt, 0) + coalesce(A.freight, 0) as TotalAmt"_s, u"总金额"_s, 90);
        finish();
    }
};
KV_MODULE(kQuotations, TfrmSal_Quo);

class TfrmSal_QuoE : public TPricedDocEdit {
public:
    TfrmSal_QuoE(Session& s, int code) : TPricedDocEdit(s, code, kQuotation, 4)
    {
        header()
            .field(u"freight"_s, u"运费："_s).at(3, 1)
            .field(u"Remark"_s, u"包装规格及送货说明："_s, Ctl::Memo).at(5, 0).span(3);
    }

    QLineEdit* TotalAmt = nullptr;

protected:
    void SetUpMore() override
    {
        // The total is shown beside the freight; it is no column of the quotation.
        QWidget* page = headerPage(QString());
        FieldDecl at;
        at.row = 3;
        at.col = 2;
        auto* label = new QLabel(u"总金额："_s, page);
        label->setGeometry(binder()->grid().labelRect(at));
        TotalAmt = new QLineEdit(page);
        TotalAmt->setObjectName(u"TotalAmt"_s);
        TotalAmt->setReadOnly(true);
        TotalAmt->setProperty("Tag", kTagOwnReadOnly | kTagKeepGrey);
        TotalAmt->setGeometry(binder()->grid().controlRect(at));
        // Out of sight, like the freight and the prices, of users without the price right.
        const bool hidden = prices().hides(u"TotalAmt"_s);
        label->setVisible(!hidden);
        TotalAmt->setVisible(!hidden);
    }

    void headerChanged(const QString& field) override
    {
        TPricedDocEdit::headerChanged(field);
        if (field.compare(u"freight"_s, Qt::CaseInsensitive) == 0)
            RowsChanged();
    }

    void RowsChanged() override
    {
        if (TotalAmt)
            TotalAmt->setText(QString::number(rowsAmount() + EditBaseDataSet[u"freight"_s].asFloat(), 'f', 2));
    }

    void CheckSaveMore() override
    {
        if (EditBaseDataSet[u"freight"_s].asFloat() < 0)
            refuse(u"错误，运费不可以小于零.."_s);
    }
};
KV_MODULE(kQuotations, TfrmSal_QuoE);

} // namespace
} // namespace kv
