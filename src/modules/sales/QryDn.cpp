// The delivery progress of approved customer orders (module 300410): per order and item the
// quantity ordered, delivered on approved notes less approved returns, what notes and returns
// not yet approved would add, and what is left to deliver; with the notes and returns behind a
// row.
#include "forms/ModuleKit.h"
#include "forms/OrderProgress.h"

namespace kv {
namespace {

class TfrmSal_qryDn : public TOrderProgressQuery {
public:
    TfrmSal_qryDn(Session& s, int code) : TOrderProgressQuery(s, code, customerKind(), false) {}
};
KV_MODULE(300410, TfrmSal_qryDn);

} // namespace
} // namespace kv
