#pragma once
// Deterministic generator of the benchmark's netlists, in the old digital
// format that railfix converts. The same kind, seed and size always give the
// same bytes, so every run and every machine times the same input.
//
//   Mixed:    what a real circuit or library holds: analog devices, comments
//             and commands that are copied, digital primitives of many types
//             (some with continuation lines and small stimulus programs),
//             subcircuit calls with and without a PARAMS section, subcircuit
//             definitions, models with tolerances, digital input and output
//             devices and blank lines.
//   CopyOnly: only statements that railfix copies unchanged: analog devices
//             (some continued on "+" lines), comments and commands.
//   Stimulus: one stimulus primitive whose step list runs on continuation
//             lines for the whole size: a single statement of many megabytes.
//
// Every kind starts with a title line and ends with ".END".

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace railfix::bench {

enum class NetlistKind { Mixed, CopyOnly, Stimulus };

class NetlistGenerator {
 public:
  explicit NetlistGenerator(NetlistKind kind, std::uint64_t seed = 0x9e3779b97f4a7c15u) : kind_(kind), state_(seed | 1) {}

  // Appends whole lines to out until it holds at least `until` bytes. The
  // first call starts with the title; call finish() after the last one.
  void appendUntil(std::string& out, std::size_t until) {
    if (!started_) {
      started_ = true;
      start(out);
    }
    while (out.size() < until) {
      switch (kind_) {
        case NetlistKind::Mixed: mixedStatement(out); break;
        case NetlistKind::CopyOnly: copiedStatement(out); break;
        case NetlistKind::Stimulus: stimulusStep(out); break;
      }
    }
  }

  // The last statement: closes an open subcircuit and ends the section.
  void finish(std::string& out) {
    if (inSubcircuit_) out += ".ENDS\n";
    inSubcircuit_ = false;
    out += ".END\n";
  }

 private:
  // xorshift64*: fast, and the same sequence everywhere.
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545f4914f6cdd1du;
  }
  unsigned below(unsigned n) { return static_cast<unsigned>((next() >> 33) % n); }

  static void number(std::string& out, unsigned long value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
  }
  void node(std::string& out) {
    static constexpr std::string_view kPrefixes[] = {"N", "NET", "A", "B", "Q", "CLK", "D", "OUT"};
    out += kPrefixes[below(8)];
    number(out, below(4000));
  }
  void nodes(std::string& out, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      out += ' ';
      node(out);
    }
  }
  void value(std::string& out) {
    static constexpr std::string_view kUnits[] = {"", "K", "MEG", "U", "N", "P", "F", "M"};
    number(out, 1 + below(999));
    out += kUnits[below(8)];
  }

  void start(std::string& out) {
    switch (kind_) {
      case NetlistKind::Mixed: out += "Benchmark netlist: a mixed circuit in the old digital format\n"; break;
      case NetlistKind::CopyOnly: out += "Benchmark netlist: analog devices, comments and commands only\n"; break;
      case NetlistKind::Stimulus:
        out += "Benchmark netlist: one stimulus statement\n";
        out += "U1 STIM(4,1111) IN0 IN1 IN2 IN3 IO_STM TIMESTEP=10ns\n+ 0s 0\n+ LABEL=START\n";
        break;
    }
  }

  // ---- statements that are copied unchanged ----

  void analogDevice(std::string& out) {
    ++serial_;
    switch (below(10)) {
      case 0: case 1: case 2:
        out += 'R'; number(out, serial_); nodes(out, 2); out += ' '; value(out); break;
      case 3: case 4:
        out += 'C'; number(out, serial_); nodes(out, 2); out += ' '; value(out);
        if (below(3) == 0) out += " IC=0";
        break;
      case 5:
        out += 'L'; number(out, serial_); nodes(out, 2); out += ' '; value(out); break;
      case 6:
        out += 'M'; number(out, serial_); nodes(out, 4); out += " NMOS L=1U W="; value(out); break;
      case 7:
        out += 'Q'; number(out, serial_); nodes(out, 3); out += " QN2222"; break;
      case 8:
        out += 'D'; number(out, serial_); nodes(out, 2); out += " D1N4148"; break;
      default:
        out += 'V'; number(out, serial_); nodes(out, 1);
        if (below(2) == 0) {
          out += " 0 PULSE(0 5 0 1N 1N ";
          value(out);
          out += " 100N)";
        } else {
          out += " 0 PWL(0 0 10N 5 20N 0\n+ 30N 5 40N 0 50N 5)";
        }
        break;
    }
    out += '\n';
  }

  void comment(std::string& out) {
    static constexpr std::string_view kTexts[] = {
        "* ---- stage ", "* clock and reset distribution for block ", "* output buffers, bank ",
        "*** revised layout of cell "};
    out += kTexts[below(4)];
    number(out, below(10000));
    out += '\n';
  }

  void command(std::string& out) {
    switch (below(5)) {
      case 0: out += ".PARAM VDD=5 TRISE={1N*SCALE}\n"; break;
      case 1: out += ".TRAN 1NS 10US 0 0.1NS\n"; break;
      case 2: out += ".PROBE V("; node(out); out += ") V("; node(out); out += ")\n"; break;
      case 3: out += ".OPTIONS DIGINITSTATE=0 ITL4=40\n"; break;
      default: out += ".INC \"CELLS"; number(out, below(100)); out += ".INC\"\n"; break;
    }
  }

  void copiedStatement(std::string& out) {
    const unsigned pick = below(20);
    if (pick < 14) {
      analogDevice(out);
    } else if (pick < 17) {
      comment(out);
    } else if (pick < 19) {
      command(out);
    } else {
      out += '\n';
    }
  }

  // ---- statements that are converted ----

  void primitive(std::string& out) {
    out += 'U';
    number(out, ++serial_);
    switch (below(14)) {
      case 0: case 1: case 2:
        out += " NAND(2)"; nodes(out, 3); out += " D0_GATE IO_STD"; break;
      case 3:
        out += " and(4)"; nodes(out, 5); out += " D0_GATE IO_STD MNTYMXDLY=1 IO_LEVEL=0"; break;
      case 4:
        out += " INV"; nodes(out, 2); out += " D0_GATE IO_STD"; break;
      case 5:
        out += " BUF3"; nodes(out, 3); out += " D0_TGATE IO_STD"; break;
      case 6:
        out += " DFF(1) $D_HI $D_HI"; nodes(out, 4); out += " D0_EFF IO_STD"; break;
      case 7:
        out += " JKFF(2)"; nodes(out, 5); out += "\n+"; nodes(out, 4); out += " D0_EFF IO_STD"; break;
      case 8:
        out += " AO(2,3)"; nodes(out, 7); out += " D0_GATE IO_STD"; break;
      case 9:
        out += " NOR(12)"; nodes(out, 8); out += "\n+"; nodes(out, 5); out += " D0_GATE IO_STD MNTYMXDLY=2"; break;
      case 10:
        out += " PULLUP(2)"; nodes(out, 2); out += " IO_STD"; break;
      case 11:
        out += " XOR"; nodes(out, 3); out += " D0_GATE IO_STD MNTYMXDLY={MNTYMXDLY}"; break;
      case 12:
        out += " PLAND(4,2)"; nodes(out, 6); out += " D_PLD IO_STD DATA=L$\n+ 0 1 1 0 1 0 0 1 $"; break;
      default:
        out += " STIM(1,1)"; nodes(out, 1);
        out += " IO_STM TIMESTEP=10ns\n+ 0s 0\n+ LABEL=LOOP\n+ +50ns 1\n+ +50ns 0\n+ +50ns GOTO LOOP ";
        number(out, 1 + below(50));
        out += " TIMES";
        break;
    }
    out += '\n';
  }

  void call(std::string& out) {
    out += 'X';
    number(out, ++serial_);
    nodes(out, 2 + below(5));
    out += " CELL";
    number(out, below(400));
    if (below(3) == 0) out += " PARAMS: MNTYMXDLY=1 IO_LEVEL=0";
    out += '\n';
  }

  void model(std::string& out) {
    switch (below(4)) {
      case 0: out += ".MODEL D0_GATE ugate (tplhty=5ns tplhmx=8ns tphlty=4ns tphlmx=7ns)\n"; break;
      case 1:
        out += ".model DIN";
        number(out, below(100));
        out += " dinput (s0name=0 s0tlo=-1 s0thi=1.5\n+ s1name=1 s1tlo=1.5 s1thi=7)\n";
        break;
      case 2: out += ".MODEL IO_LS UIO (drvh=96.4 drvl=104 AtoD1=\"AtoD_LS\" DtoA1=\"DtoA_LS\" DEV=5%)\n"; break;
      default: out += ".MODEL QN2222 NPN (IS=14.34F BF=255.9 VAF=74.03 DEV 10% LOT=5%)\n"; break;
    }
  }

  void ioDevice(std::string& out) {
    if (below(2) == 0) {
      out += 'N'; number(out, ++serial_); nodes(out, 1); out += " 0 1 DIN FILE=in"; number(out, serial_); out += ".txt\n";
    } else {
      out += 'O'; number(out, ++serial_); nodes(out, 1); out += " 0 DOUT FILE=out"; number(out, serial_); out += ".txt\n";
    }
  }

  void subcircuitBoundary(std::string& out) {
    if (inSubcircuit_) {
      out += ".ENDS\n*\n";
      inSubcircuit_ = false;
      return;
    }
    out += ".SUBCKT CELL";
    number(out, below(400));
    nodes(out, 3 + below(4));
    if (below(2) == 0) out += " PARAMS: MNTYMXDLY=0 IO_LEVEL=0";
    out += '\n';
    inSubcircuit_ = true;
  }

  void mixedStatement(std::string& out) {
    const unsigned pick = below(100);
    if (pick < 32) {
      analogDevice(out);
    } else if (pick < 40) {
      comment(out);
    } else if (pick < 43) {
      command(out);
    } else if (pick < 68) {
      primitive(out);
    } else if (pick < 78) {
      call(out);
    } else if (pick < 83) {
      model(out);
    } else if (pick < 87) {
      ioDevice(out);
    } else if (pick < 91) {
      subcircuitBoundary(out);
    } else {
      out += '\n';
    }
  }

  void stimulusStep(std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const unsigned pick = below(40);
    if (pick == 0) {
      out += "+ LABEL=L";
      number(out, ++serial_);
      out += '\n';
    } else if (pick == 1 && serial_ > 0) {
      out += "+ +10ns GOTO L";
      number(out, serial_);
      out += ' ';
      number(out, 1 + below(9));
      out += " TIMES\n";
    } else {
      out += "+ +";
      number(out, 5 + below(200));
      out += "ns ";
      out += kHex[below(16)];
      out += '\n';
    }
  }

  NetlistKind kind_;
  std::uint64_t state_;
  unsigned long serial_ = 0;
  bool started_ = false;
  bool inSubcircuit_ = false;
};

}  // namespace railfix::bench
