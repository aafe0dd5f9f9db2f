// Says yes once per page: for lines about what a page keeps doing, such as control messages
// refused from a foreign page. Logging each of them let a page in a loop fill the log at the
// rate it could post; one line tells the reader all there is to know about that page.
#pragma once

#include <mutex>
#include <string>

namespace ruvo {

class OncePerPage {
public:
    // True the first time it is asked about `page` since it was last asked about another one
    // (a page shown again after another counts as new).
    [[nodiscard]] bool first(const std::string& page);

private:
    std::mutex mu_;  // guards the two below
    std::string last_;
    bool any_ = false;
};

}  // namespace ruvo
