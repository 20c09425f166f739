// A descriptor that one thread makes readable to wake another waiting in
// poll() beside other descriptors.
#pragma once

namespace melodine {

class WakePipe {
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    int read_fd() const { return fds_[0]; }
    // Makes read_fd() readable; safe from any thread.
    void notify() const;
    // Takes back what notify() wrote.
    void clear() const;

private:
    int fds_[2] = {-1, -1};
};

}  // namespace melodine
