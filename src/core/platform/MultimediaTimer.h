// The periodic 1 ms timer event the program keeps for its whole run. Linux sleeps and polls with
// sub-millisecond resolution already, so the event does nothing; the object stays so start-up
// and shutdown keep their order.
#pragma once

namespace kestrova {

class CMultimediaTimer {
public:
    CMultimediaTimer() = default;
    CMultimediaTimer(const CMultimediaTimer&) = delete;
    CMultimediaTimer& operator=(const CMultimediaTimer&) = delete;
    virtual ~CMultimediaTimer() { Stop(); }

    int Resolution() const { return m_resolutionMs; }
    int EventId() const { return m_eventId; }
    void Start() { m_eventId = 1; }
    void Stop() { m_eventId = -1; }
    virtual void OnTimer() {}

private:
    int m_resolutionMs = 1;
    int m_eventId = -1;
};

} // namespace kestrova
