// `make boot-linux`: boots an unchanged boot image of the test kernel on QEMU's Malta board.
//
// Malta has no UART at the loader's address. Two watchpoints of QEMU's gdb stub stand in for it.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "image/process.h"

namespace {

using namespace std::chrono_literals;

constexpr auto TIME_LIMIT = 120s;
const std::string COMMAND_LINE = "console=ttyS0 panic=-1 quarvel=from-the-firmware";

// As the hardware has them, and not from the memory map under test.
constexpr uint32_t UART_TRANSMIT = 0xB8020000;
constexpr uint32_t UART_STATUS = 0xB8020014;
constexpr uint32_t UART_IDLE = 0x60;

// Our end of a connection to QEMU.
class channel {
public:
    channel() {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends_) != 0) {
            throw std::system_error(errno, std::generic_category(), "socketpair");
        }
    }
    channel(const channel&) = delete;
    channel& operator=(const channel&) = delete;
    ~channel() { close(ends_[0]); }

    [[nodiscard]] std::string chardev(const std::string& id) const {
        return "socket,id=" + id + ",fd=" + std::to_string(ends_[1]);
    }

    // Once QEMU alone holds the other end, its exit is seen here.
    void hand_over() const { close(ends_[1]); }

    void send(const std::string& text) const {
        if (::send(ends_[0], text.data(), text.size(), MSG_NOSIGNAL) < 0) {
            throw std::runtime_error("QEMU has gone");
        }
    }

    // The next byte, or EOF.
    [[nodiscard]] int receive() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        pollfd waiting{ends_[0], POLLIN, 0};
        if (left <= 0ms || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            throw std::runtime_error("the boot hangs: it has not ended in " +
                                     std::to_string(TIME_LIMIT.count()) + " seconds");
        }
        uint8_t byte = 0;
        return read(ends_[0], &byte, 1) == 1 ? byte : EOF;
    }

private:
    int ends_[2]{};
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + TIME_LIMIT;
};

std::string hex(uint32_t value, int digits = 8) {
    char text[9];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// The stub writes a word as eight digits, the most significant first.
uint32_t word_in(const std::string& reply, size_t index) {
    return static_cast<uint32_t>(std::stoul(reply.substr(8 * index, 8), nullptr, 16));
}

// One exchange of the gdb remote protocol: "$text#checksum" each way, acknowledged by '+'.
std::string ask(const channel& stub, const std::string& request) {
    uint32_t checksum = 0;
    for (const char byte : request) {
        checksum += byte;
    }
    stub.send("$" + request + "#" + hex(checksum % 256, 2));

    std::string reply;
    while (reply.size() < 3 || reply[reply.size() - 3] != '#') {
        const int byte = stub.receive();
        if (byte == EOF) {
            throw std::runtime_error("QEMU has ended before the loader did");
        }
        reply += static_cast<char>(byte);
    }
    stub.send("+");
    const size_t start = reply.find('$') + 1;
    return reply.substr(start, reply.size() - 3 - start);
}

void watch_uart(const channel& stub, bool on) {
    const std::string command = on ? "Z" : "z";
    if (ask(stub, command + "2," + hex(UART_TRANSMIT) + ",4") != "OK" ||
        ask(stub, command + "3," + hex(UART_STATUS) + ",4") != "OK") {
        throw std::runtime_error("QEMU refused a watchpoint");
    }
}

void show(char byte, std::string& log) {
    log += byte;
    if (byte != '\r') {
        std::cout << byte << std::flush;
    }
}

// Plays the UART up to the poll that follows the loader's last byte.
void serve_loader(const channel& stub, std::string& log) {
    constexpr size_t PC = 37;
    constexpr uint32_t LW = 0x23;
    constexpr uint32_t SW = 0x2B;

    for (bool last_poll = false; !last_poll;) {
        last_poll = log.ends_with("Starting kernel at 80060000...\n\r\n\r");
        watch_uart(stub, true);
        if (ask(stub, "c").find("watch") == std::string::npos) {
            throw std::runtime_error("QEMU has stopped before the loader did");
        }
        watch_uart(stub, false);

        // The access is still to come. If it is in a delay slot, the stub points at the branch.
        const std::string code = ask(stub, "m" + hex(word_in(ask(stub, "g"), PC)) + ",8");
        const uint32_t opcode = word_in(code, 0) >> 26;
        const uint32_t access = word_in(code, opcode == LW || opcode == SW ? 0 : 1);
        const uint32_t data_register = access >> 16 & 31;

        ask(stub, "s");
        std::string registers = ask(stub, "g").substr(0, 8 * 32);
        if (access >> 26 == SW) {
            show(static_cast<char>(word_in(registers, data_register)), log);
        } else {
            ask(stub, "G" + registers.replace(8 * data_register, 8, hex(UART_IDLE)));
        }
        if (log.ends_with("System halted!\n\r")) {
            throw std::runtime_error("the loader has halted");
        }
    }
}

void require_line(const std::string& log, const std::string& line) {
    if (log.find(line + "\r\n") == std::string::npos) {
        throw std::runtime_error("the kernel's log lacks \"" + line + "\"");
    }
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 2) {
        std::cerr << "usage: boot-linux BOOT_ELF\n";
        return 2;
    }
    const channel stub;
    const channel serial;
    // clang-format off
    const process qemu({"qemu-system-mips", "-M", "malta", "-cpu", "24Kc", "-m", "64", "-no-reboot",
                        "-nodefaults", "-display", "none", "-kernel", argv[1], "-append", COMMAND_LINE,
                        "-chardev", serial.chardev("serial"), "-serial", "chardev:serial",
                        "-chardev", stub.chardev("stub"), "-gdb", "chardev:stub", "-S"});
    // clang-format on
    stub.hand_over();
    serial.hand_over();

    std::string log;
    serve_loader(stub, log);
    ask(stub, "D");  // detach: the kernel has a real UART, and init's reset ends QEMU
    for (int byte; (byte = serial.receive()) != EOF;) {
        show(static_cast<char>(byte), log);
    }

    require_line(log, "Kernel command line: " + COMMAND_LINE);
    require_line(log, "init: hello from userspace");
    std::cout << "\nLinux has reached userspace, with the firmware's command line.\n";
    return 0;
} catch (const std::exception& error) {
    std::cerr << "\nerror: " << error.what() << '\n';
    return 1;
}
