<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CPortTile</name>
    <message>
        <source>the device is not there</source>
        <translation>设备不存在</translation>
    </message>
    <message>
        <source>no permission to open the port</source>
        <translation>无权打开该端口</translation>
    </message>
    <message>
        <source>another program holds the port</source>
        <translation>另一个程序占用着该端口</translation>
    </message>
    <message>
        <source>not a serial port</source>
        <translation>不是串口</translation>
    </message>
    <message>
        <source>the port cannot be opened</source>
        <translation>无法打开该端口</translation>
    </message>
    <message>
        <source>the port is the system console</source>
        <translation>该端口是系统控制台</translation>
    </message>
    <message>
        <source>the receiver did not answer</source>
        <translation>接收机没有应答</translation>
    </message>
    <message>
        <source>the receiver stopped answering</source>
        <translation>接收机停止应答</translation>
    </message>
    <message>
        <source>the receiver did not report completion</source>
        <translation>接收机没有报告完成</translation>
    </message>
    <message>
        <source>unknown board</source>
        <translation>未知板卡</translation>
    </message>
    <message>
        <source>no image for this board</source>
        <translation>没有适用于该板卡的映像</translation>
    </message>
    <message>
        <source>the line cannot be set to the board&apos;s speed</source>
        <translation>线路无法设置为该板卡的速率</translation>
    </message>
    <message>
        <source>the device went away during the update</source>
        <translation>更新期间设备断开</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>已中断</translation>
    </message>
    <message>
        <source>a block could not be sent</source>
        <translation>有数据块无法发送</translation>
    </message>
    <message>
        <source>the receiver kept restarting the update</source>
        <translation>接收机反复重新开始更新</translation>
    </message>
    <message>
        <source>the receiver&apos;s answer was cut short</source>
        <translation>接收机的应答不完整</translation>
    </message>
    <message>
        <source>a receiver may have been missed</source>
        <translation>可能漏掉了一台接收机</translation>
    </message>
    <message>
        <source>not a board this bench expects</source>
        <translation>不是本工位预期的板卡</translation>
    </message>
    <message>
        <source>connecting</source>
        <translation>正在连接</translation>
    </message>
    <message>
        <source>device away</source>
        <translation>设备不在</translation>
    </message>
    <message>
        <source>waiting for a receiver</source>
        <translation>等待接收机</translation>
    </message>
    <message>
        <source>updating</source>
        <translation>正在更新</translation>
    </message>
    <message>
        <source>done: switch it off</source>
        <translation>完成：请关闭接收机</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>%1  (%2)</source>
        <translation>%1  (%2)</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>未启动</translation>
    </message>
    <message>
        <source>updating %1%</source>
        <translation>正在更新 %1%</translation>
    </message>
    <message>
        <source>%1 %2: waiting for the receiver to finish</source>
        <translation>%1 %2：等待接收机完成</translation>
    </message>
    <message>
        <source>%1 %2: %3 left</source>
        <translation>%1 %2：剩余 %3</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>%1 %2 in %3</source>
        <translation>%1 %2，用时 %3</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>FAIL: port not opened</source>
        <translation>失败：端口未打开</translation>
    </message>
    <message>
        <source>FAIL: record not written</source>
        <translation>失败：记录未写入</translation>
    </message>
    <message>
        <source>device gone</source>
        <translation>设备已移除</translation>
    </message>
    <message>
        <source>passed %1   failed %2   interrupted %3</source>
        <translation>通过 %1   失败 %2   中断 %3</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>启动</translation>
    </message>
</context>
<context>
    <name>CRecordsTable</name>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>板卡</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>映像</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>Last records</source>
        <translation>最近的记录</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>已中断</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>失败</translation>
    </message>
</context>
<context>
    <name>CStationWindow</name>
    <message>
        <source>Velnor Station</source>
        <translation>Velnor 工位</translation>
    </message>
    <message>
        <source>No port to show: write the ports in the Ports group of Dovrel.conf, or give them on the command line (velnor-station COM1 COM2).</source>
        <translation>没有可显示的端口：请在 Dovrel.conf 的 Ports 组中写入端口，或在命令行中给出（velnor-station COM1 COM2）。</translation>
    </message>
    <message>
        <source>&amp;Firmware folder:</source>
        <translation>固件文件夹(&amp;F)：</translation>
    </message>
    <message>
        <source>built-in images</source>
        <translation>内置映像</translation>
    </message>
    <message>
        <source>…</source>
        <translation>…</translation>
    </message>
    <message>
        <source>Choose the firmware folder</source>
        <translation>选择固件文件夹</translation>
    </message>
    <message>
        <source>Firmware folder</source>
        <translation>固件文件夹</translation>
    </message>
    <message>
        <source>&amp;Log:</source>
        <translation>日志(&amp;L)：</translation>
    </message>
    <message>
        <source>Choose the log file</source>
        <translation>选择日志文件</translation>
    </message>
    <message>
        <source>Log file</source>
        <translation>日志文件</translation>
    </message>
    <message>
        <source>Records (*.jsonl);;All files (*)</source>
        <translation>记录 (*.jsonl);;所有文件 (*)</translation>
    </message>
    <message>
        <source>&amp;Operator:</source>
        <translation>操作员(&amp;O)：</translation>
    </message>
    <message>
        <source>Lo&amp;t:</source>
        <translation>批次(&amp;T)：</translation>
    </message>
    <message>
        <source>E&amp;xpected boards:</source>
        <translation>预期板卡(&amp;X)：</translation>
    </message>
    <message>
        <source>any board</source>
        <translation>任意板卡</translation>
    </message>
    <message>
        <source>A port takes this when it starts</source>
        <translation>端口在启动时采用此项</translation>
    </message>
    <message>
        <source>The operator, the lot and the expected boards go to each port when it starts: the ports running keep theirs until they are stopped and started again.</source>
        <translation>操作员、批次和预期板卡在每个端口启动时生效：正在运行的端口保持原有设置，直到停止后再次启动。</translation>
    </message>
    <message>
        <source>The expected boards &quot;%1&quot; cannot be used: write board codes separated by commas, such as 1903,1955 (velnor boards lists them).</source>
        <translation>预期板卡“%1”无法使用：请写入以逗号分隔的板卡代码，例如 1903,1955（velnor boards 会列出它们）。</translation>
    </message>
    <message>
        <source>The log %1 could not be read (%2): its counts start from zero.</source>
        <translation>无法读取日志 %1（%2）：其计数从零开始。</translation>
    </message>
    <message>
        <source>The log %1 is larger than %2 MiB: the counts go on from its last %2 MiB only.</source>
        <translation>日志 %1 大于 %2 MiB：计数仅从其最后 %2 MiB 继续。</translation>
    </message>
    <message>
        <source>Lines of the log %1 that could not be read (damaged, or written by a newer velnor) are not counted: %2.</source>
        <translation>日志 %1 中无法读取的行（已损坏，或由更新版本的 velnor 写入）未计入：%2 行。</translation>
    </message>
    <message>
        <source>Sound on &amp;pass</source>
        <translation>通过时提示音(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Start all (F5)</source>
        <translation>全部启动(&amp;S) (F5)</translation>
    </message>
    <message>
        <source>Stop &amp;all (F6)</source>
        <translation>全部停止(&amp;A) (F6)</translation>
    </message>
    <message>
        <source>The settings were not kept: %1</source>
        <translation>设置未能保存：%1</translation>
    </message>
    <message>
        <source> - operator %1, lot %2</source>
        <translation> - 操作员 %1，批次 %2</translation>
    </message>
    <message>
        <source>%1 is left out: every COM number is in use</source>
        <translation>%1 未加入：所有 COM 编号都已占用</translation>
    </message>
</context>
<context>
    <name>CTotalsPanel</name>
    <message>
        <source>passed %1   failed %2   interrupted %3</source>
        <translation>通过 %1   失败 %2   中断 %3</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>板卡</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>映像</translation>
    </message>
    <message>
        <source>Passed</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>Interrupted</source>
        <translation>中断</translation>
    </message>
    <message>
        <source>Since the log began</source>
        <translation>自日志开始以来</translation>
    </message>
    <message>
        <source>This session</source>
        <translation>本次会话</translation>
    </message>
</context>
</TS>
