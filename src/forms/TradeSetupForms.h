#pragma once
// What the sales and the purchasing side share beside their documents: the price lists (the
// list of approved lists, the edit window that keeps one price of an item a day, the query of
// the newest prices on a date) and the goods settings of a partner and an item (their checks
// in order, one setting per partner and item also when two clients save at once, the agreed
// price for those with the price right).  A side is a small description of its tables and
// words; its module files add only what the side does otherwise.
#include "core/DataSet.h"
#include "forms/EditBaseForm.h"
#include "forms/ModuleKit.h"
#include "forms/QryBaseForm.h"

namespace kv {

struct PriceListSide {
    QString mainTable, itemTable; // "Sal_CatMain", "Sal_CatItem"
    // What stands before the item's name when a second price of it on one day is refused.
    QString sameDayLead;
    // The rows carry a minimum order quantity (Moq), and the query shows the units.
    bool withMoq = false;
};

// The approved price lists in a date range; those being edited are found through the status
// filter.
class TradePriceListForm : public TqryBaseForm {
public:
    TradePriceListForm(Session& s, int code, const PriceListSide& side);

protected:
    void BuildConditions(bool requery) override;
};

// A price list: a new one is dated today in the home currency, rows need a price, and
// submitting a list whose item is on another list of the same date that is not void is
// refused (two such lists submitted at once wait for each other).
class TradePriceListEditForm : public TEditBaseForm {
public:
    TradePriceListEditForm(Session& s, int code, const PriceListSide& side);

protected:
    void EditBaseDataSetNewRecord() override;
    void BaseEditItemDataSetBeforePost() override;
    void DocActionInTransaction(const DocActionContext& c) override;

private:
    PriceListSide side_;
};

// Per item, its price on the newest approved list dated on or before the chosen date (the
// date panel's last day), with the list's currency, rate and the price in the home currency.
// Newest is the latest date, then the latest row, as documents take their automatic price.
class TradePriceQueryForm : public TqryBaseForm {
public:
    TradePriceQueryForm(Session& s, int code, const PriceListSide& side);

protected:
    void BuildConditions(bool requery) override;

private:
    QString prices(const QDate& date) const;
    PriceListSide side_;
};

struct GoodsSettingSide {
    QString table;        // "Sal_ClnMain"
    QString stem;         // "Cus": the columns CusCode, CusMfCode, CusMfName, CusPrc, CusPlanDay, CusMoq
    QString kindFlag;     // "IsCus": the partners offered
    QString partnerOrder; // how the partners are ordered, over Mf_Unit P
    QString partnerWord;  // "客户"
    QString planDayWord;  // "订购提前期"
    QString uniqueIndex;  // the partial unique index of partner and item among those not void
};

// The settings, filtered by the item class tree, the partner and the item.
class TradeGoodsSettingsForm : public TqryBaseForm {
public:
    TradeGoodsSettingsForm(Session& s, int code, const GoodsSettingSide& side);
    void FormShow() override;

protected:
    void BuildConditions(bool requery) override;
};

// One setting: leaving the partner box takes the partner's currency; saving checks item,
// partner, currency, the lead time, price and minimum order not below zero and no other
// setting of the partner and item.  The price page shows only with the price right.
class TradeGoodsSettingEditForm : public TEditBaseForm {
public:
    TradeGoodsSettingEditForm(Session& s, int code, const GoodsSettingSide& side);

protected:
    void FormShow() override;
    void EditSaveClick() override;
    QString UniqueViolationText(const QString& constraint, const QStringList& columns) override;

    const GoodsSettingSide& side() const { return side_; }
    QString field(const char* suffix) const { return side_.stem + QLatin1String(suffix); }

private:
    QString takenText() const;
    GoodsSettingSide side_;
    DataSet Partners;
};

} // namespace kv

// A module that is a price list, a price query or goods settings of a side and nothing more:
// its windows under the class names of the module table, with the side (a braced
// description) passed on.  Written inside namespace kv.
#define KV_TRADE_WINDOW(code, Class, Base, Side, ...)                                        \
    class Class : public Base {                                                              \
    public:                                                                                  \
        Class(::kv::Session& s, int c) : Base(s, c, ::kv::Side __VA_ARGS__) {}               \
    };                                                                                       \
    KV_MODULE(code, Class)
#define KV_PRICE_LIST_MODULE(code, List, Edit, ...)                                          \
    KV_TRADE_WINDOW(code, List, TradePriceListForm, PriceListSide, __VA_ARGS__);             \
    KV_TRADE_WINDOW(code, Edit, TradePriceListEditForm, PriceListSide, __VA_ARGS__)
#define KV_PRICE_QUERY_MODULE(code, Query, ...) KV_TRADE_WINDOW(code, Query, TradePriceQueryForm, PriceListSide, __VA_ARGS__)
#define KV_GOODS_SETTINGS_MODULE(code, List, Edit, ...)                                      \
    KV_TRADE_WINDOW(code, List, TradeGoodsSettingsForm, GoodsSettingSide, __VA_ARGS__);      \
    KV_TRADE_WINDOW(code, Edit, TradeGoodsSettingEditForm, GoodsSettingSide, __VA_ARGS__)
