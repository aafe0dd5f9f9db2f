// The engine's default network session, which every web view of the shell joins, set up as a
// person's browser is: cookies kept on disk, and downloads saved where the person looks for them
// and reported, in the log and in a desktop notification.
#pragma once

namespace ruvo::webview {

// GUI thread. The first call sets the session up; later calls do nothing.
void setUpDefaultNetworkSession();

}  // namespace ruvo::webview
