#pragma once
// Small servers on 127.0.0.1 for the tests of the clock synchronisation and the online
// update: an SNTP server that answers in a chosen way and an HTTP server with fixed bodies.
// Each runs on a thread of its own, so the code under test may block while it waits.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QNetworkDatagram>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

#include <atomic>
#include <memory>
#include <thread>

// Answers SNTP requests. Behaviours: "good" (the time shifted by offsetMs), "silent" (no
// answer), "stranger" (an answer that does not echo the request), "short" (a truncated
// answer), "kiss" (stratum 0, the server is not synchronised).
class SntpTestServer {
public:
    explicit SntpTestServer(const QString &behaviour, qint64 offsetMs = 0) : m_behaviour(behaviour), m_offset(offsetMs)
    {
        std::atomic<int> port{-1};
        m_thread = std::thread([this, &port] {
            QUdpSocket sock;
            if (!sock.bind(QHostAddress::LocalHost, 0)) {
                port = 0;
                return;
            }
            port = sock.localPort();
            while (!m_stop) {
                if (!sock.waitForReadyRead(50))
                    continue;
                while (sock.hasPendingDatagrams()) {
                    const QNetworkDatagram dg = sock.receiveDatagram();
                    const QByteArray req = dg.data();
                    ++m_requests;
                    if (m_behaviour == QLatin1String("silent") || req.size() < 48)
                        continue;
                    QByteArray a(48, '\0');
                    a[0] = char((4 << 3) | 4);   // no leap warning, version 4, server
                    a[1] = char(m_behaviour == QLatin1String("kiss") ? 0 : 2);
                    QByteArray originate = req.mid(40, 8);
                    if (m_behaviour == QLatin1String("stranger"))
                        originate = QByteArray(8, '\x11');
                    a.replace(24, 8, originate);
                    const quint64 stamp = ntpStamp(QDateTime::currentMSecsSinceEpoch() + m_offset);
                    qToBigEndian<quint64>(stamp, reinterpret_cast<uchar *>(a.data()) + 32);
                    qToBigEndian<quint64>(stamp, reinterpret_cast<uchar *>(a.data()) + 40);
                    if (m_behaviour == QLatin1String("short"))
                        a.truncate(40);
                    sock.writeDatagram(a, dg.senderAddress(), dg.senderPort());
                }
            }
        });
        while (port < 0)
            std::this_thread::yield();
        m_port = quint16(port);
    }
    ~SntpTestServer()
    {
        m_stop = true;
        m_thread.join();
    }
    quint16 port() const { return m_port; }
    int requests() const { return m_requests; }

    static quint64 ntpStamp(qint64 unixMs)
    {
        return ((quint64(unixMs / 1000) + 2208988800ULL) << 32) | ((quint64(unixMs % 1000) << 32) / 1000);
    }

private:
    QString m_behaviour;
    qint64 m_offset;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    quint16 m_port = 0;
};

// Serves fixed bodies by path (404 for any other path).
class HttpTestServer : public QThread {
public:
    ~HttpTestServer() override { stop(); }
    void setBody(const QString &path, const QByteArray &body)
    {
        QMutexLocker l(&m_mutex);
        m_bodies.insert(path, body);
    }
    quint16 waitForPort()
    {
        while (m_port == 0)
            QThread::msleep(5);
        return quint16(m_port);
    }
    QStringList requested()
    {
        QMutexLocker l(&m_mutex);
        return m_requested;
    }
    void stop()
    {
        if (isRunning()) {
            quit();
            wait();
        }
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
                    const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
                    QByteArray body;
                    bool found = false;
                    {
                        QMutexLocker l(&m_mutex);
                        m_requested << path;
                        found = m_bodies.contains(path);
                        body = m_bodies.value(path);
                    }
                    QByteArray head = found ? QByteArray("HTTP/1.1 200 OK\r\n") : QByteArray("HTTP/1.1 404 Not Found\r\n");
                    if (!found)
                        body = "not found";
                    head += "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(body.size())
                            + "\r\nConnection: close\r\n\r\n";
                    s->write(head + body);
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        m_port = server.serverPort();
        exec();
    }

private:
    QMutex m_mutex;
    QHash<QString, QByteArray> m_bodies;
    QStringList m_requested;
    std::atomic<int> m_port{0};
};
