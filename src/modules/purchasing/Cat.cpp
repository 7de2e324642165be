// Purchase price lists (module 500110): what suppliers charge per purchase unit from a date,
// with the minimum order quantity.  Purchases take the newest approved price of an item from
// them; an item has one purchase price a day.
#include "forms/TradeSetupForms.h"

namespace kv {
KV_PRICE_LIST_MODULE(500110, TfrmPur_Cat, TfrmPur_CatE, {u"Pur_CatMain"_s, u"Pur_CatItem"_s, u"物品"_s, true});
} // namespace kv
