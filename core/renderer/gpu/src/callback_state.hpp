// State shared between a caller that waits and the callback of an asynchronous request,
// which may outlive the caller (it fires at the latest when the instance goes): the callback
// gets its own reference as userdata and lets go of it when it fires.
#pragma once

#include <memory>

namespace quarvelin::gpu {

// The userdata to hand over with the request.
template <class State>
void* callback_reference(const std::shared_ptr<State>& state) {
    return new std::shared_ptr<State>(state);
}

// In the callback: takes back the reference that callback_reference handed over.
template <class State>
std::shared_ptr<State> take_callback_reference(void* userdata) {
    const std::unique_ptr<std::shared_ptr<State>> reference(static_cast<std::shared_ptr<State>*>(userdata));
    return std::move(*reference);
}

}  // namespace quarvelin::gpu
