// A worker thread whose body the test supplies, with the worker-side calls exposed.
#pragma once

#include "platform/AMThread.h"

#include <functional>

class TestWorker : public CAMThread {
public:
    ~TestWorker() override { Close(); }
    std::function<DWORD(TestWorker&)> Body;

    using CAMThread::ClearThreadExists;
    using CAMThread::WaitForWork;

protected:
    DWORD ThreadProc() override { return Body(*this); }
};
