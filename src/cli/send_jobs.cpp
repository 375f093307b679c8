#include "cli/send_jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>

#include "cli/exit_status.h"
#include "cli/link_arguments.h"
#include "cli/standard_output.h"
#include "send/send_session.h"
#include "text/printable.h"
#include "text/text_utils.h"
#include "web/web_address.h"

namespace korvane::cli {
namespace {

// A whole number from 1 on, or 0.
size_t row_number(std::string_view text) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  return static_cast<size_t>(std::stoul(std::string(text)));
}

std::string shown_link(const MagnetItem& item) {
  if (!item.name.empty()) return printable(item.name);
  if (!item.hash.empty()) return item.hash;
  return printable(item.magnet.substr(0, 80));
}

}  // namespace

Status parse_row_pick(const std::string& text, RowPick& pick) {
  pick = RowPick{};
  if (text == "all" || text == "全部") {
    pick.all = true;
    return Status::success();
  }
  const Status fault = Status::error(
      "--pick 需要 all，或用逗号分开的行号和范围（如 1,3-5），而不是 \"" + printable(text) + "\"");
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string_view one =
        trim_ascii_white_space(std::string_view(text).substr(at, comma - at));
    const size_t dash = one.find('-');
    const size_t first = row_number(one.substr(0, dash));
    const size_t last = dash == std::string_view::npos ? first : row_number(one.substr(dash + 1));
    if (first == 0 || last < first) return fault;
    pick.ranges.emplace_back(first, last);
    at = comma + 1;
  }
  return Status::success();
}

std::vector<size_t> picked_rows(const RowPick& pick, size_t count, std::vector<size_t>* outside) {
  std::vector<size_t> rows;
  if (pick.all) {
    for (size_t i = 0; i < count; ++i) rows.push_back(i);
    return rows;
  }
  std::vector<bool> named(count, false);
  for (const auto& [first, last] : pick.ranges) {
    for (size_t number = first; number <= last; ++number) {
      if (number > count) {
        if (outside) outside->push_back(number);
        // The rest of the range is past the end too.
        break;
      }
      if (!named[number - 1]) rows.push_back(number - 1);
      named[number - 1] = true;
    }
  }
  return rows;
}

Status resolve_client(const std::string& text, const UserSettings& settings,
                      ClientSettings& client) {
  if (looks_like_client_address(text)) {
    client = ClientSettings{};
    if (Status s = parse_client_address(text, client); !s) return s;
    client.name = std::string(client_kind_name(client.kind)) + "://" + client.address;
  } else if (const ClientSettings* found = find_client(settings.clients, text)) {
    client = *found;
  } else {
    std::string names;
    for (const ClientSettings& each : settings.clients)
      names += (names.empty() ? "" : "、") + each.name;
    return Status::error("没有名为 \"" + printable(text) + "\" 的客户端" +
                         (names.empty() ? "：设置文件中还没有 clients"
                                        : "（设置文件中有：" + printable(names) + "）") +
                         "；也可以直接给出地址，如 transmission://用户@主机:端口");
  }
  if (client.password.empty() && client.kind != ClientKind::kCommand) {
    if (const char* password = std::getenv(kSendPasswordVariable)) client.password = password;
  }
  return Status::success();
}

void warn_if_others_can_read(const std::string& path, const UserSettings& settings) {
  const bool secrets = settings_hold_passwords(settings);
  struct stat info {};
  if (!secrets || path.empty() || ::stat(path.c_str(), &info) != 0 || (info.st_mode & 077) == 0) {
    return;
  }
  std::cerr << "korvane-search: " << printable(path)
            << " 中有密码或令牌，但其他用户也能读取这个文件；请运行 chmod 600 " << printable(path)
            << '\n';
}

int list_clients(const UserSettings& settings, const std::string& settings_file) {
  if (settings.clients.empty()) {
    std::cout << "还没有设置客户端：在 " << printable(settings_file)
              << " 的 \"clients\" 中添加（见 README 的 Sending to a torrent client）\n";
    return output_status(0);
  }
  for (const ClientSettings& client : settings.clients) {
    std::cout << printable(client.name) << "\t" << client_kind_name(client.kind) << "\t";
    if (client.kind == ClientKind::kCommand) {
      std::string command;
      for (const std::string& argument : client.command)
        command += (command.empty() ? "" : " ") + argument;
      std::cout << printable(command);
    } else {
      std::cout << printable(address_without_userinfo(client.address));
      if (!client.user.empty()) std::cout << "\t用户 " << printable(client.user);
      const bool password = !client.password.empty() || address_has_userinfo(client.address);
      std::cout << (password ? "\t密码已设置" : "\t无密码");
      if (!client.category.empty()) std::cout << "\t分类 " << printable(client.category);
      if (!client.save_path.empty()) std::cout << "\t保存到 " << printable(client.save_path);
    }
    std::cout << '\n';
  }
  return output_status(0);
}

int send_items(const ClientSettings& client, const std::vector<MagnetItem>& items, bool quiet,
               InterruptWatch& interrupts) {
  std::atomic<bool> cancel{false};
  size_t sent = 0, said = 0;  // accepted; said on standard error, accepted or not
  {
    SendSession session(client, &cancel);
    interrupts.watch([&cancel] { cancel = true; });
    for (size_t i = 0; i < items.size() && !session.ended(); ++i) {
      const MagnetItem& item = items[i];
      if (const Status status = session.send(item); status) {
        ++sent;
        ++said;
        if (!quiet)
          std::cerr << "已发送到 " << printable(client.name) << "：" << shown_link(item) << '\n';
      } else if (!session.cancelled()) {
        ++said;
        std::cerr << "korvane-search: 没有发送 " << shown_link(item) << "："
                  << printable(status.message()) << '\n';
      }
    }
    // The logout while a signal may still end it.
    session.end();
    interrupts.finish();
  }
  if (said < items.size()) {
    const size_t left = items.size() - said;
    std::cerr << "korvane-search: " << (interrupts.interrupted() ? "发送已中止，" : "已停止发送，")
              << (left == items.size() ? "全部 " : "其余 ") << left << " 个链接没有发送\n";
  }
  if (items.size() > 1 && (!quiet || sent < items.size())) {
    std::cerr << "共 " << items.size() << " 个链接，" << sent << " 个已被 "
              << printable(client.name) << " 接受\n";
  }
  if (interrupts.interrupted()) return interrupts.exit_status();
  return sent == items.size() ? 0 : kExitNotSent;
}

int send_links(const ClientSettings& client, const std::vector<std::string>& arguments, bool quiet,
               InterruptWatch& interrupts) {
  std::vector<std::string> links;
  if (Status s = links_from_arguments(arguments, std::cin, links); !s) {
    std::cerr << "korvane-search: " << s.message() << '\n';
    return kExitUsage;
  }
  if (links.empty()) {
    std::cerr << "korvane-search: --send-to 需要至少一个磁力链接（或用 - 从标准输入读取）\n"
                 "运行 korvane-search --help 查看用法\n";
    return kExitUsage;
  }
  std::vector<MagnetItem> items;
  for (const std::string& link : links) items.push_back(magnet_item(link));
  return send_items(client, items, quiet, interrupts);
}

int send_picked_rows(const ClientSettings& client, const ResultTable& rows, const RowPick& pick,
                     bool quiet, InterruptWatch& interrupts) {
  std::vector<size_t> outside;
  std::vector<MagnetItem> items;
  for (size_t index : picked_rows(pick, rows.size(), &outside)) {
    items.push_back(magnet_item(rows[index].magnet, rows[index].name));
  }
  for (size_t number : outside) {
    std::cerr << "korvane-search: 没有第 " << number << " 行（共 " << rows.size()
              << " 行），未发送\n";
  }
  const int status = send_items(client, items, quiet, interrupts);
  return status == 0 && !outside.empty() ? kExitNotSent : status;
}

int after_sending(int status, const SendRows* send, const ResultTable& rows, bool quiet,
                  InterruptWatch& interrupts) {
  if (send == nullptr || status != 0) return status;
  return send_picked_rows(send->client, rows, send->pick, quiet, interrupts);
}

}  // namespace korvane::cli
