#include "text/system_error_text.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace korvane {
namespace {

struct Words {
  int error_number;
  std::string_view words;
};

// The C library's meaning of each errno in the user's words. A number not
// listed here is named by its symbol (system_error_text).
constexpr Words kWords[] = {
    // Files and folders.
    {ENOENT, "文件或文件夹不存在"},
    {EACCES, "没有权限"},
    {EPERM, "操作不被允许"},
    {ENOSPC, "磁盘已满"},
    {EDQUOT, "超出磁盘配额"},
    {EROFS, "文件系统是只读的"},
    {EISDIR, "这是一个文件夹"},
    {ENOTDIR, "路径中有一段不是文件夹"},
    {EEXIST, "文件已存在"},
    {ENAMETOOLONG, "文件名太长"},
    {ETXTBSY, "文件正在运行，无法写入"},
    {EXDEV, "不能跨文件系统移动"},
    {EBUSY, "文件正被占用"},
    {EMFILE, "打开的文件太多"},
    {ENFILE, "打开的文件太多"},
    {ELOOP, "路径中的符号链接太多，或不允许跟随符号链接"},
    {ENOTEMPTY, "文件夹不是空的"},
    {EFBIG, "文件太大"},
    {EMLINK, "链接太多"},
    {ESPIPE, "不能在其中定位"},
    {EBADF, "文件描述符无效"},
    {ENXIO, "设备或地址不存在"},
    {ENODEV, "设备不存在"},
    {ENOTBLK, "需要块设备"},
    {ESTALE, "文件句柄已失效"},
    {ENOEXEC, "不是可执行的程序格式"},
    {E2BIG, "参数列表太长"},
    {ECHILD, "没有子进程"},
    {ESRCH, "进程不存在"},
    {ENOTTY, "不是终端"},
    {EOVERFLOW, "数值超出范围"},
    {EILSEQ, "字符编码无效"},
    // Memory, processes and calls.
    {ENOMEM, "内存不足"},
    {EIO, "读写出错"},
    {EPIPE, "读取的一方已关闭"},
    {EINTR, "被信号打断"},
    {EAGAIN, "资源暂时不可用，请稍后再试"},
    {EINVAL, "参数无效"},
    {EFAULT, "地址无效"},
    {EDOM, "数值超出定义域"},
    {ERANGE, "结果超出范围"},
    {EDEADLK, "可能发生死锁"},
    {ENOLCK, "没有可用的锁"},
    {ENOSYS, "系统不支持这个功能"},
    {ENOTSUP, "不支持这个操作"},
    {ETIME, "计时器到期"},
    {ECANCELED, "操作已取消"},
    {EOWNERDEAD, "锁的持有者已结束"},
    // Networks.
    {ECONNREFUSED, "连接被拒绝"},
    {ECONNRESET, "连接被对方重置"},
    {ECONNABORTED, "连接被中止"},
    {ETIMEDOUT, "连接超时"},
    {EHOSTUNREACH, "主机不可达"},
    {EHOSTDOWN, "主机已关闭"},
    {ENETUNREACH, "网络不可达"},
    {ENETDOWN, "网络已断开"},
    {ENETRESET, "网络重置了连接"},
    {EADDRINUSE, "地址已被占用"},
    {EADDRNOTAVAIL, "地址不可用"},
    {EAFNOSUPPORT, "不支持这种地址类型"},
    {EPROTONOSUPPORT, "不支持这种协议"},
    {EPROTO, "协议出错"},
    {ENOTCONN, "尚未连接"},
    {EISCONN, "已经连接"},
    {ENOTSOCK, "不是套接字"},
    {EMSGSIZE, "消息太长"},
    {ENOBUFS, "缓冲区不足"},
    {EINPROGRESS, "操作正在进行"},
    {EALREADY, "操作已在进行"},
    {EDESTADDRREQ, "需要目标地址"},
    {ESHUTDOWN, "连接的一端已关闭"},
    {ENODATA, "没有数据"},
    {EBADMSG, "消息无效"},
};

}  // namespace

std::string system_error_text(int error_number) {
  for (const Words& entry : kWords) {
    if (entry.error_number == error_number) return std::string(entry.words);
  }
  // glibc names every errno it knows by its symbol ("EPROTO"); a number it
  // does not know is said without the number, which would tell the user
  // nothing.
  if (const char* name = strerrorname_np(error_number)) {
    return "系统错误（" + std::string(name) + "）";
  }
  return "未知的系统错误";
}

}  // namespace korvane
