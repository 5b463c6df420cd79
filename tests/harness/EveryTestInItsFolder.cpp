// Linked into every test executable: each test starts in a fresh temporary
// folder of its own as its working directory, so that whatever a test or the
// code under test writes by a relative name (the engine's log, screenshots,
// scene files, settings) lands there and goes when the test ends, never in
// the folder the suite was started from. Each test has a home folder of its
// own too (HOME and the XDG variables), so that what goes to a user's
// folders stays the test's.
#include "OwnTempFolder.h"

namespace {

class EnterFolderAtStart : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        owntemp::EnterTestFolder();
        owntemp::EnterOwnHome();
    }
};

const bool kRegistered = [] {
    owntemp::Cleaner();  // appended first, so that it is told of each test's end last
    testing::UnitTest::GetInstance()->listeners().Append(new EnterFolderAtStart);
    return true;
}();

}  // namespace
