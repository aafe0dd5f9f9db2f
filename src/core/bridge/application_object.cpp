/*
 * Turns the method number of a call into one action on the application control and answers with an
 * empty value, or with an unknown-method failure for any other number.
 */
#include "core/bridge/application_object.h"

#include "core/bridge/protocol.h"

namespace ruvo::bridge {

namespace m = protocol::method::application;

ObjectHandler makeApplicationHandler(ApplicationControl& application) {
    // The control is captured by reference, so it must outlive the returned handler.
    return [&application](CallContext&, const BridgeRequest& req, const std::shared_ptr<Window>&) -> Result<CallValue> {
        switch (req.method) {
            case m::kHide:
                application.hideAll();
                break;
            case m::kShow:
                application.showAll();
                break;
            case m::kQuit:
                application.quit();
                break;
            default:
                return protocol::unknownMethod(protocol::object::kApplication, req.method);
        }
        return CallValue(Nothing{});
    };
}

}  // namespace ruvo::bridge
