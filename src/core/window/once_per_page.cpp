/*
 * Compares a page with the previous one alone; any_ lets an empty first page count as new.
 */
#include "core/window/once_per_page.h"

namespace ruvo {

bool OncePerPage::first(const std::string& page) {
    std::lock_guard<std::mutex> lock(mu_);
    if (any_ && page == last_) return false;
    any_ = true;
    last_ = page;
    return true;
}

}  // namespace ruvo
