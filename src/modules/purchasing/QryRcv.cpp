// The receipt progress of approved purchase orders (module 500420): per order and item the
// quantity ordered in the purchase unit, received on approved receipts less approved returns,
// what receipts and returns not yet approved would add, and what is left to receive, at first
// only the rows with something left; with the receipts and returns behind a row.
#include "forms/ModuleKit.h"
#include "forms/OrderProgress.h"

namespace kv {
namespace {

class TfrmPur_qryRcv : public TOrderProgressQuery {
public:
    TfrmPur_qryRcv(Session& s, int code) : TOrderProgressQuery(s, code, supplierKind(), true) {}
};
KV_MODULE(500420, TfrmPur_qryRcv);

} // namespace
} // namespace kv
