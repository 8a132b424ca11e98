import { render } from 'preact';
import { AppRoot } from './AppRoot';
import './styles.css';
// The screens' sizes, which scale down in windows smaller than the design size.
import './ScreenFit.css';

const root = document.getElementById('root');
if (!root) throw new Error('Missing #root element');
render(<AppRoot />, root);
