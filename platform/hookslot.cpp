#include "platform/hookslot.h"

#include <algorithm>
#include <vector>
#include <cstring>
#include <mutex>

namespace {

// The registry is made on first use and never destroyed, so slots of any translation
// unit may register and leave in any order of static initialisation and exit.
struct HookRegistry {
    std::mutex lock;
    std::vector<const HookSlotBase*> entries;
};

HookRegistry& Registry()
{
    static HookRegistry* registry = new HookRegistry;
    return *registry;
}

}  // namespace

HookSlotBase::HookSlotBase(const char* name, HookNeed need, const char* file)
    : name_(name), file_(file), need_(need), registered_(true)
{
    HookRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.entries.push_back(this);
}

HookSlotBase::~HookSlotBase()
{
    if (!registered_)
        return;
    HookRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const auto it = std::find(r.entries.rbegin(), r.entries.rend(), this);
    if (it != r.entries.rend())
        r.entries.erase(std::next(it).base());
}

std::string HookSlotBase::Owner() const
{
    if (!file_)
        return {};
    std::string path = file_;
    // An absolute path (as a batch of sources includes its files) starts at the tree.
    static const std::string tree = std::string(OVX_SOURCE_DIR) + "/";
    if (path.compare(0, tree.size(), tree) == 0)
        path.erase(0, tree.size());
    // A path relative to a build folder (the compiler cache may shorten them so, and
    // generated files reach the tree through ".."): "x/../" steps are taken and the
    // steps above the tree dropped.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        folder += (i ? "/" : "") + parts[i];
    return folder;
}

std::vector<HookSlotInfo> RegisteredHookSlots()
{
    std::vector<HookSlotInfo> out;
    {
        HookRegistry& r = Registry();
        std::lock_guard<std::mutex> hold(r.lock);
        out.reserve(r.entries.size());
        for (const HookSlotBase* s : r.entries)
            out.push_back({s->Name() ? s->Name() : "", s->Owner(), s->Need(), s->Assigned()});
    }
    std::stable_sort(out.begin(), out.end(), [](const HookSlotInfo& a, const HookSlotInfo& b) {
        return a.name < b.name;
    });
    return out;
}
