import './index.css';
import './steps.css';
