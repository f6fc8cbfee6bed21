#pragma once
// Answers the program's own modal dialogs in tests: waits for each next modal dialog of the
// type, hands it to the next answer, and notes how many it saw.

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <functional>

template <typename Dialog> class DialogDriver : public QObject {
public:
    using Answer = std::function<void(Dialog&)>;
    explicit DialogDriver(QList<Answer> answers)
        : m_answers(std::move(answers)) {
        connect(&m_poll, &QTimer::timeout, this, &DialogDriver::poll);
        m_poll.start(5);
    }
    explicit DialogDriver(Answer answer)
        : DialogDriver(QList<Answer>{std::move(answer)}) {}
    int seen = 0;

private:
    void poll() {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_last || m_answers.isEmpty()) return;
        m_last = dialog;
        ++seen;
        m_answers.takeFirst()(*dialog);
    }

    QList<Answer> m_answers;
    QPointer<Dialog> m_last;
    QTimer m_poll;
};
