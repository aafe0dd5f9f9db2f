/*
 * Maps three method numbers onto an ApplicationControl and answers each with an empty value, so a
 * page learns that its call was taken and nothing more.
 */
#include "core/page_objects/application_object.h"

#include "core/bridge/protocol.h"

namespace ruvo::page_objects {

using bridge::BridgeRequest;
using bridge::CallValue;
using bridge::Nothing;

namespace m = bridge::protocol::method::application;

bridge::ObjectHandler makeApplicationHandler(ApplicationControl& application) {
    // The handler holds a reference, so the ApplicationControl must outlive every copy of it.
    return [&application](bridge::CallContext&, const BridgeRequest& req,
                          const std::shared_ptr<Window>&) -> Result<CallValue> {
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
            // An unknown number touches no window and gets an error instead of the empty answer.
            default:
                return bridge::protocol::unknownMethod(bridge::protocol::object::kApplication, req.method);
        }
        return CallValue(Nothing{});
    };
}

}  // namespace ruvo::page_objects
