// Sales price lists (module 300010): prices of items in one currency from a date.  Customer
// orders take the newest approved price of an item from them; an item has one price a day.
#include "forms/TradeSetupForms.h"

namespace kv {
KV_PRICE_LIST_MODULE(300010, TfrmSal_Cat, TfrmSal_CatE, {u"Sal_CatMain"_s, u"Sal_CatItem"_s, u"  物品"_s});
} // namespace kv
