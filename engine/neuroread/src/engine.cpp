/*
 * Turns a tensor into one request to a child process and the reply back into a tensor.
 * Construction loads the character list and starts the child at once, so a bad path or model shows
 * up there and not at the first reading. Each run checks shape against data in both directions,
 * because the two sides exchange raw floats and the sizes are what gives them meaning.
 */
#include "engine.hpp"

#include <cstring>
#include <fstream>

#include "orvanta/neuroread/neuroread.hpp"
#include "runner_process.hpp"

namespace orvanta::neuroread::detail {

// The position in the list is the recogniser's class number, so blank and repeated lines keep
// their slots. A file with lines a and b gives "", "a", "b", " ", that is classes 0 to 3.
std::vector<std::string> read_keys(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw NeuroreadError("Не удалось прочитать список символов " + path.string());
  std::vector<std::string> keys{""};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    keys.push_back(line);
  }
  // The blank entry is already there, so a size of 1 means that no line was read.
  if (keys.size() < 2) throw NeuroreadError("Пустой список символов " + path.string());
  keys.emplace_back(" ");
  return keys;
}

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
  keys_ = read_keys(options_.rec_keys);
  std::vector<std::string> argv{options_.node.string(), options_.runner.string()};
  if (options_.threads > 0) {
    argv.emplace_back("--threads");
    argv.push_back(std::to_string(options_.threads));
  }
  argv.push_back("det=" + options_.det_model.string());
  argv.push_back("cls=" + options_.cls_model.string());
  argv.push_back("rec=" + options_.rec_model.string());
  runner_ = std::make_unique<RunnerProcess>(std::move(argv), options_.start_timeout, options_.call_timeout);
  runner_->ensure_started();
}

// Defined here because unique_ptr needs the complete RunnerProcess type to delete it, and the
// header only declares it.
Engine::~Engine() = default;

double Engine::min_text_score() const { return MIN_TEXT_SCORE; }

pid_t Engine::runner_pid() const { return runner_->pid(); }

Tensor Engine::run(const std::string& model, const Tensor& input) {
  size_t count = 1;
  for (auto d : input.dims) count *= static_cast<size_t>(d);
  // Empty dims would leave count at 1 and could pass for a single value, so they are refused
  // separately.
  if (input.dims.empty() || count != input.data.size())
    throw std::invalid_argument("Engine::run: tensor shape does not match its data");
  const nlohmann::json header{{"op", "run"}, {"model", model}, {"dims", input.dims}};
  Frame reply = runner_->call(header, input.data.data(), input.data.size() * sizeof(float));
  if (reply.header.value("ok", false) != true) {
    std::string why = reply.header.contains("error") && reply.header["error"].is_string()
                          ? reply.header["error"].get<std::string>()
                          : std::string("неизвестная ошибка");
    throw NeuroreadError("Ошибка нейросетевой модели «" + model + "»: " + why);
  }
  Tensor out;
  size_t n = 1;
  const auto& dims = reply.header["dims"];
  if (!dims.is_array() || dims.empty()) throw NeuroreadError("Нейросетевой модуль прислал ответ без размеров");
  for (const auto& d : dims) {
    // The sign is tested before the cast to size_t, where -1 would turn into a huge count.
    if (!d.is_number_integer() || d.get<int64_t>() < 0)
      throw NeuroreadError("Нейросетевой модуль прислал неверные размеры");
    out.dims.push_back(d.get<int64_t>());
    n *= static_cast<size_t>(d.get<int64_t>());
  }
  // The copy below takes the payload's size, so it must equal the buffer's: dims 2 x 2 need
  // exactly 16 bytes.
  if (n * sizeof(float) != reply.payload.size())
    throw NeuroreadError("Нейросетевой модуль прислал данные не того размера");
  out.data.resize(n);
  std::memcpy(out.data.data(), reply.payload.data(), reply.payload.size());
  return out;
}

}  // namespace orvanta::neuroread::detail
