// The recording session: call log, scripted results, object bookkeeping and
// the factory that Direct3DCreate9 calls while a session is installed.
#include <D3D9Testing.h>

#include <algorithm>
#include <utility>

#include "RecordingDevice.h"

namespace {

// The newest session takes this place when constructed, and it is null while none is installed.
// The factory and LiveSession() rely on it.
RecordingSession* gCurrentSession = nullptr;
// Gives each session its own serial, which tells a session from a later one that happens to lie at
// the same address.
unsigned long gSessionsStarted = 0;

IDirect3D9* CreateRecordingD3D9(UINT sdkVersion) {
    RecordingSession* session = gCurrentSession;
    if (session == nullptr) return nullptr;
    RecordedCall call;
    call.method = "Direct3DCreate9";
    call.args = {std::to_string(sdkVersion)};
    HRESULT natural = sdkVersion == D3D_SDK_VERSION ? D3D_OK : D3DERR_INVALIDCALL;
    // The script sees the method and arguments before any result is filled in. Its answer alone
    // decides whether an object is made, so it can grant one for a wrong sdkVersion too.
    call.result = session->Decide(call, natural);
    RecordingD3D9* d3d = nullptr;
    if (SUCCEEDED(call.result)) {
        d3d = new RecordingD3D9(session);
        call.created = d3d->Name();
    }
    // Stored last, so that the entry holds the result and the new object's name. Failed calls are
    // logged as well, with no name.
    session->log.calls.push_back(call);
    return d3d;
}

}  // namespace

// ---- CallLog -----------------------------------------------------------------

std::size_t CallLog::Count(const std::string& text, std::size_t from) const {
    // from is an index into calls: a caller can note the log's size and later look only at what
    // came after. A value past the end finds nothing.
    std::size_t count = 0;
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i].Text() == text) ++count;
    }
    return count;
}

std::size_t CallLog::CountMethod(const std::string& method, std::size_t from) const {
    std::size_t count = 0;
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i].method == method) ++count;
    }
    return count;
}

std::size_t CallLog::CountStartingWith(const std::string& prefix, std::size_t from) const {
    std::size_t count = 0;
    for (std::size_t i = from; i < calls.size(); ++i) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        if (calls[i].Text().rfind(prefix, 0) == 0) ++count;
    }
    return count;
}

std::vector<std::string> CallLog::Methods(std::size_t from) const {
    std::vector<std::string> methods;
    for (std::size_t i = from; i < calls.size(); ++i) methods.push_back(calls[i].method);
    return methods;
}

long CallLog::Find(const std::string& text, std::size_t from) const {
    for (std::size_t i = from; i < calls.size(); ++i) {
        // The index counts from the start of the log, not from the place where the search began.
        if (calls[i].Text() == text) return static_cast<long>(i);
    }
    return -1;
}

bool CallLog::InOrder(const std::vector<std::string>& texts, std::size_t from) const {
    // Other calls may lie between the texts, but each must be found after the match before it. In
    // a log of A, B, A the list A, A matches at 0 and 2, while B, B fails. An empty list is in
    // order.
    std::size_t position = from;
    for (const std::string& text : texts) {
        long found = Find(text, position);
        if (found < 0) return false;
        position = static_cast<std::size_t>(found) + 1;
    }
    return true;
}

std::vector<std::string> CallLog::Texts(std::size_t from) const {
    std::vector<std::string> texts;
    for (std::size_t i = from; i < calls.size(); ++i) texts.push_back(calls[i].Text());
    return texts;
}

std::vector<std::string> CallLog::TextsOf(const std::string& method, std::size_t from) const {
    std::vector<std::string> texts;
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i].method == method) texts.push_back(calls[i].Text());
    }
    return texts;
}

std::vector<std::string> CallLog::SetCallsSince(std::size_t mark) const {
    std::vector<std::string> texts;
    for (std::size_t i = mark; i < calls.size(); ++i) {
        const std::string& method = calls[i].method;
        // State changes are recognised by name; LightEnable is listed apart because it lacks the
        // prefix.
        if (method.rfind("Set", 0) == 0 || method == "LightEnable") texts.push_back(calls[i].Text());
    }
    return texts;
}

std::string CallLog::Dump(std::size_t from) const {
    std::string text;
    for (std::size_t i = from; i < calls.size(); ++i) {
        text += std::to_string(i) + ": " + calls[i].Text();
        // Plain D3D_OK is left out, so a result that stands in the dump is anything else, other
        // success codes included.
        if (calls[i].result != D3D_OK) text += " -> " + ResultName(calls[i].result);
        if (!calls[i].created.empty()) text += " -> " + calls[i].created;
        text += "\n";
    }
    return text;
}

// ---- ResultScript --------------------------------------------------------------

void ResultScript::Queue(const std::string& method, HRESULT hr, int times) {
    // Results queued earlier for the same method stay in front, and a count of 0 or less adds
    // nothing.
    for (int i = 0; i < times; ++i) queued_[method].push_back(hr);
}

void ResultScript::Set(const std::string& method, HRESULT hr) { fixed_[method] = hr; }

void ResultScript::SetFunction(const std::string& method, Function function) {
    functions_[method] = std::move(function);
}

void ResultScript::Clear(const std::string& method) {
    queued_.erase(method);
    fixed_.erase(method);
    functions_.erase(method);
}

void ResultScript::ClearAll() {
    queued_.clear();
    fixed_.clear();
    functions_.clear();
}

HRESULT ResultScript::Next(const RecordedCall& call, HRESULT naturalResult) {
    // Queued results come first, one for each call, then the function, then the fixed result, then
    // the natural one. With X queued twice and Y set for a method, its calls give X, X, Y, Y.
    auto queued = queued_.find(call.method);
    // A queue that has run out keeps its map entry, so finding the method is not enough.
    if (queued != queued_.end() && !queued->second.empty()) {
        HRESULT hr = queued->second.front();
        queued->second.erase(queued->second.begin());
        return hr;
    }
    auto function = functions_.find(call.method);
    // An empty function is passed over, since calling it would throw.
    if (function != functions_.end() && function->second) return function->second(call);
    auto fixed = fixed_.find(call.method);
    if (fixed != fixed_.end()) return fixed->second;
    return naturalResult;
}

// ---- Object bookkeeping ------------------------------------------------------------

RecordingObjectBase::RecordingObjectBase(RecordingSession* session, const std::string& kind)
    : session_(session), sessionSerial_(session->Serial()), name_(session->NewName(kind)) {
    // The derived parts are not constructed yet, so the session may only store the pointer here
    // and call no virtual method on it.
    session_->Register(this);
}

RecordingObjectBase::~RecordingObjectBase() {
    if (RecordingSession* session = LiveSession()) session->Unregister(this);
}

RecordingSession* RecordingObjectBase::LiveSession() const {
    // The pointers are compared first, because session_ may be read only if it is the installed
    // session; otherwise it may already be destroyed. The serial then rules out a new session at
    // the old address.
    bool live = gCurrentSession == session_ && session_->Serial() == sessionSerial_;
    return live ? session_ : nullptr;
}

ULONG RecordingObjectBase::AddReference() { return ++references_; }

ULONG RecordingObjectBase::ReleaseReference() {
    // Tested before counting down, as the unsigned count would wrap below 0. The extra release is
    // noted as a problem only while the object's session is live.
    if (references_ == 0) {
        if (RecordingSession* session = LiveSession())
            session->problems.push_back(name_ + ": Release without a reference");
        return 0;
    }
    // Destroy() may delete this object, so the value to return is kept in a local.
    ULONG left = --references_;
    if (left == 0) Destroy();
    return left;
}

// ---- Session -----------------------------------------------------------------------

RecordingSession::RecordingSession(RecordingProfile initialProfile)
    : profile(std::move(initialProfile)), serial_(++gSessionsStarted) {
    gCurrentSession = this;
    D3D9SetFactoryForTesting(&CreateRecordingD3D9);
}

RecordingSession::~RecordingSession() {
    D3D9SetFactoryForTesting(nullptr);
    // A session started later may have taken the place, and its pointer must stay.
    if (gCurrentSession == this) gCurrentSession = nullptr;
    // Objects the code under test leaked stay allocated but forget the
    // session, whose log they can no longer write.
    live_.clear();
}

RecordingSession* RecordingSession::Current() { return gCurrentSession; }

// One counter serves all kinds, so a number is never repeated within a session: a vertex buffer
// made right after texture4 is vb5.
std::string RecordingSession::NewName(const std::string& kind) { return kind + std::to_string(nextId_++); }

void RecordingSession::Register(RecordingObjectBase* object) { live_.push_back(object); }

void RecordingSession::Unregister(RecordingObjectBase* object) {
    // Keeps the order of the remaining objects, which LiveObjects() follows.
    live_.erase(std::remove(live_.begin(), live_.end(), object), live_.end());
}

void RecordingSession::DeviceDestroyed(RecordingDevice* device) {
    // When an older device goes away, the record of a newer one stays.
    if (lastDevice_ == device) lastDevice_ = nullptr;
}

void RecordingSession::D3DDestroyed(RecordingD3D9* d3d) {
    if (lastD3D_ == d3d) lastD3D_ = nullptr;
}

std::vector<std::string> RecordingSession::LiveObjects() const {
    std::vector<std::string> descriptions;
    for (const RecordingObjectBase* object : live_) {
        // Objects that are not standalone are in live_ too, but are left out of the list.
        if (object->Standalone()) descriptions.push_back(object->Description());
    }
    return descriptions;
}
